// The real file and folder dialogs belong to the main window, so that the keyboard comes back to
// it when they close; the real message boxes that open over one another are told apart.
#include <chrono>
#include <functional>
#include <string>

#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "gui/support/pump.hpp"
#include "gui/support/window_fixture.hpp"

namespace {

using steady = std::chrono::steady_clock;

// The message box on screen that says `text`, if any.
GtkWindow* box_saying(const std::string& text) {
    GtkWindow* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* each = all; each && !found; each = each->next) {
        if (!GTK_IS_MESSAGE_DIALOG(each->data) || !gtk_widget_get_mapped(GTK_WIDGET(each->data))) continue;
        gchar* said = nullptr;
        g_object_get(each->data, "text", &said, nullptr);
        if (said && text == said) found = GTK_WINDOW(each->data);
        g_free(said);
    }
    g_list_free(all);
    return found;
}

// Runs `check` every 50 ms on the toolkit's loop, whichever modal loop runs, until it says done.
void every_moment(std::function<bool()>& check) {
    g_timeout_add(
        50, [](gpointer data) -> gboolean { return (*static_cast<std::function<bool()>*>(data))() ? FALSE : TRUE; },
        &check);
}

struct box_seen {
    int x = 0;
    int y = 0;
    steady::time_point at;
};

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

TEST_F(modal_dialogs, a_box_over_another_waits_for_it_to_be_read_stands_off_it_and_gives_it_the_front_back) {
    persk::frame = window;
    program::install_dialogs(nullptr);  // the real dialogs
    box_seen first;
    box_seen second;
    bool first_in_front_again = false;
    GtkWindow* first_box = nullptr;
    // The second box comes while the first is open, as a second alarm does; it is answered as
    // soon as it shows.
    std::function<bool()> answer_second = [&] {
        GtkWindow* box = box_saying("Second.");
        if (!box) return false;
        second.at = steady::now();
        gtk_window_get_position(box, &second.x, &second.y);
        gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
        return true;
    };
    std::function<bool()> open_second = [&] {
        first_box = box_saying("First.");
        if (!first_box) return false;
        first.at = steady::now();
        gtk_window_get_position(first_box, &first.x, &first.y);
        window->CallAfter([&] {
            every_moment(answer_second);
            program::dialogs().message("Second.", "Hello!", wxOK | wxICON_INFORMATION);
            first_in_front_again = gui_test::pump_until([&] { return gtk_window_is_active(first_box) == TRUE; });
            gtk_dialog_response(GTK_DIALOG(first_box), GTK_RESPONSE_OK);
        });
        return true;
    };
    every_moment(open_second);
    program::dialogs().message("First.", "Hello!", wxOK | wxICON_INFORMATION);

    // "Hello!", "First." and the button take a screen reader about two seconds at its usual pace.
    EXPECT_GE(second.at - first.at, std::chrono::seconds(3));
    EXPECT_NE(second.x, first.x);
    EXPECT_NE(second.y, first.y);
    EXPECT_TRUE(first_in_front_again);
}

}  // namespace

