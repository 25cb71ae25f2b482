/*
 * Builds a text prompt whose field takes the spare room, and gives back what was typed. GetValue
 * depends on the return code, so it is read after ShowModal and before Destroy.
 */
#include "program/mkm.hpp"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "platform/accessible.hpp"
#include "program/text.hpp"

mkm::mkm(wxWindow* parent, const wxString& title, const wxString& caption, bool new_lines, long style)
    : wxDialog(parent, -1, title, wxDefaultPosition, wxDefaultSize, style) {
    auto* label = new wxStaticText(this, -1, caption);
    input = new wxTextCtrl(this, -1, wxString(), wxDefaultPosition, wxDefaultSize, new_lines ? wxTE_MULTILINE : 0);
    // This also sets the field's minimum size, so the fit below can't shrink it.
    input->SetInitialSize(wxSize(400, 300));
    platform::set_accessible_name(input, program::utf8(caption));
    wxSizer* buttons = CreateButtonSizer(wxOK | wxCANCEL);
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->Add(label, 0, wxALL, 5);
    box->Add(input, 1, wxEXPAND | wxALL, 5);
    if (buttons) box->Add(buttons, 0, wxEXPAND | wxALL, 5);
    SetSizerAndFit(box);
    // Typing goes straight into the field, without tabbing to it.
    input->SetFocus();
}

wxString mkm::GetValue() const {
    // A cancelled prompt is no answer, whatever was typed before the cancel.
    if (GetReturnCode() != wxID_OK) return wxString();
    return input->GetValue();
}
