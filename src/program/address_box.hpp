// A box that gives the user an address to open by hand: a text, then the address in a read-only
// field that has the keyboard with the address selected, so that a screen reader reads it and
// Ctrl+C copies it; one OK button.
#pragma once

#include <string>

#include <wx/dialog.h>
#include <wx/textctrl.h>

namespace program {

class address_box : public wxDialog {
public:
    address_box(const std::string& text, const std::string& caption, const std::string& address);

    wxTextCtrl* field;
};

}  // namespace program
