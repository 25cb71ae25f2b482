// What the start-up restore of the sign-ins changes on the window: the account buttons' labels.
#include "program/mywin.hpp"

void Mywin::set_account_label(const std::string& account, const std::string& label) {
    wxButton* button = account == "google" ? googlebutton : account == "microsoft" ? microsoftbutton : nullptr;
    if (button) button->SetLabel(program::wx(label));
}

void Mywin::repaint() { Refresh(); }
