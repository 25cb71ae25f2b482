// The real file and folder dialogs belong to the main window, so that the keyboard comes back to
// it when they close.
#include <wx/dialog.h>
#include <wx/modalhook.h>

#include "gui/support/window_fixture.hpp"

namespace {

// Stands in for the user: notes the window each modal dialog belongs to, and cancels it.
class cancelling_hook : public wxModalDialogHook {
public:
    std::vector<wxWindow*> parents;

protected:
    int Enter(wxDialog* dialog) override {
        parents.push_back(dialog->GetParent());
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

class modal_dialogs : public gui_test::window_fixture {};

TEST_F(modal_dialogs, the_file_and_folder_dialogs_belong_to_the_main_window) {
    persk::frame = window;
    program::install_dialogs(nullptr);  // the real dialogs
    window->changescreen(persk::fake_event("Calendar."));
    cancelling_hook user;
    user.Register();
    EXPECT_EQ(program::dialogs().open_file("Choose.", "Calendar File (*.ics)|*.ics"), std::nullopt);
    EXPECT_EQ(program::dialogs().choose_folder("Choose."), std::nullopt);
    EXPECT_EQ(user.parents, (std::vector<wxWindow*>{window, window}));
}

}  // namespace
