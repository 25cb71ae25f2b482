// The one dialog that asks the user for free text: a caption, one field, OK and Cancel.
#pragma once

#include <string>

#include <wx/dialog.h>
#include <wx/textctrl.h>

class mkm : public wxDialog {
public:
    mkm(wxWindow* parent, const wxString& title, const wxString& caption, bool new_lines = true,
        long style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);

    // The field's text; empty once the dialog was cancelled or closed without OK.
    wxString GetValue() const;

    wxTextCtrl* input;
};
