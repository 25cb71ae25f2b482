// Letters and digits typed in the screens' lists, pressed for real: each moves to the next row
// that starts with what was typed, the screen acts on that row as on a row reached by an arrow
// key, and no search box of the toolkit opens.
#include <cctype>
#include <mutex>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <wx/uiaction.h>

#include "dalvo/sync/load.hpp"
#include "gui/support/window_fixture.hpp"
#include "persk/fake_event.hpp"
#include "persk/persk.hpp"

namespace {

using gui_test::pump;
using gui_test::pump_until;

std::string focused(const platform::report_list* list) {
    return list->GetItemText(list->GetFocusedItem()).utf8_string();
}

bool holds_an_entry(GtkWidget* widget) {
    if (GTK_IS_ENTRY(widget)) return true;
    if (!GTK_IS_CONTAINER(widget)) return false;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    bool found = false;
    for (GList* at = children; at && !found; at = at->next) found = holds_an_entry(GTK_WIDGET(at->data));
    g_list_free(children);
    return found;
}

// The toolkit's search box: a pop-up window with an entry in it, shown.
bool search_box_shown() {
    GList* windows = gtk_window_list_toplevels();
    bool shown = false;
    for (GList* at = windows; at; at = at->next) {
        auto* window = GTK_WINDOW(at->data);
        if (gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_get_window_type(window) == GTK_WINDOW_POPUP &&
            holds_an_entry(GTK_WIDGET(window))) {
            shown = true;
        }
    }
    g_list_free(windows);
    return shown;
}

struct typed_step {
    const char* typed;   // pressed one after the other, without waiting
    const char* row;     // the focused row afterwards
};

class list_typing : public gui_test::window_fixture {
protected:
    void SetUp() override {
        window_fixture::SetUp();
        window->fix_events_work = [] {};
    }
    void keyboard_in(platform::report_list* list) {
        window->Raise();
        list->SetFocus();
        ASSERT_TRUE(pump_until([&] { return wxWindow::FindFocus() == list; }));
        pump(50);
    }
    // Types each step's characters into the list and checks where the focus went: the row named,
    // the one selected row, no search box, the keyboard still in the list.
    void type(platform::report_list* list, const std::vector<typed_step>& steps) {
        wxUIActionSimulator keys;
        for (const typed_step& step : steps) {
            SCOPED_TRACE(std::string("typed \"") + step.typed + "\"");
            for (const char* c = step.typed; *c; ++c) {
                if (std::isupper(static_cast<unsigned char>(*c))) {
                    keys.Char(std::tolower(static_cast<unsigned char>(*c)), wxMOD_SHIFT);
                } else {
                    keys.Char(*c);
                }
            }
            // Watched all along: the toolkit hides its search box again after a while.
            bool box_seen = false;
            const auto arrived = [&] {
                box_seen = box_seen || search_box_shown();
                return focused(list) == step.row;
            };
            EXPECT_TRUE(pump_until(arrived)) << focused(list);
            pump_until([&] { return !arrived(); }, std::chrono::milliseconds(150));  // a late move or box
            EXPECT_EQ(focused(list), step.row);
            EXPECT_EQ(list->GetSelectedItemCount(), 1);
            EXPECT_TRUE(list->IsSelected(list->GetFocusedItem()));
            EXPECT_FALSE(box_seen);
            EXPECT_EQ(wxWindow::FindFocus(), list);
        }
    }
    // Lets the typed prefix lapse: the next character starts a new one.
    static void pause_typing() { pump(platform::typed_prefix::pause_ms + 200); }
};

TEST_F(list_typing, in_the_alarm_sounds_a_letter_walks_its_rows_and_the_sound_follows) {
    window->changescreen(persk::fake_event("Settings."));
    ASSERT_EQ(focused(window->sounds), "default");
    keyboard_in(window->sounds);
    // The same letter again and again goes on through its rows and round.
    type(window->sounds, {{"d", "dog"}, {"d", "doorbell"}, {"d", "default"}, {"d", "dog"}});
    EXPECT_EQ(persk::alarmsound, "dog");
    pause_typing();
    // A new prefix: "b" goes round to the first b, "bo" on to the first row that starts so.
    type(window->sounds, {{"b", "big ben"}, {"o", "bong"}});
    EXPECT_EQ(persk::alarmsound, "bong");
    pause_typing();
    type(window->sounds, {{"x", "bong"}});  // no row starts with it: nothing moves
    EXPECT_EQ(persk::alarmsound, "bong");
    EXPECT_EQ(persk::bongsound, "big ben");  // the other lists keep theirs
}

TEST_F(list_typing, in_the_chime_lists_letters_of_any_case_spell_one_prefix) {
    window->changescreen(persk::fake_event("Settings."));
    keyboard_in(window->sounds2);
    type(window->sounds2, {{"CU", "cuckoo clock"}});
    EXPECT_EQ(persk::bongsound, "cuckoo clock");
    keyboard_in(window->notes);
    type(window->notes, {{"e", "Every 15 minutes."}, {"e", "Every 30 minutes."}, {"E", "Every 15 minutes."}});
    pause_typing();
    type(window->notes, {{"O", "Only on the 45th minute."}});
    EXPECT_EQ(persk::bong, "Only on the 45th minute.");
    // Ctrl+F opens no search box either.
    wxUIActionSimulator keys;
    keys.Char('F', wxMOD_CONTROL);
    pump(150);
    EXPECT_FALSE(search_box_shown());
    EXPECT_EQ(focused(window->notes), "Only on the 45th minute.");
}

TEST_F(list_typing, in_the_countries_typing_finds_a_country_and_its_zones_are_listed) {
    persk::initialise();
    dalvo::load();
    {
        std::lock_guard lock(persk::state_mutex);
        ASSERT_GT(persk::cnames.size(), 200u);
    }
    window->changescreen(persk::fake_event("Clock."));
    wxCommandEvent none;
    window->addclock(none);
    ASSERT_NE(window->templist2, nullptr);
    keyboard_in(window->templist2);
    type(window->templist2, {{"swe", "Sweden"}});
    EXPECT_TRUE(pump_until([&] { return focused(window->templist) == "Europe/Stockholm"; }))
        << focused(window->templist);
    pause_typing();
    type(window->templist2, {{"z", "Zambia"}, {"z", "Zimbabwe"}, {"z", "Zambia"}});
    EXPECT_TRUE(pump_until([&] { return focused(window->templist) == "Africa/Lusaka"; }))
        << focused(window->templist);
    pause_typing();
    type(window->templist2, {{"N", "Namibia"}, {"or", "Norfolk Island"}, {"w", "Norway"}});
    EXPECT_TRUE(pump_until([&] { return focused(window->templist) == "Europe/Oslo"; })) << focused(window->templist);
    // Enter on a zone makes it a clock: the keyboard got there from typed letters alone.
    keyboard_in(window->templist);
    wxUIActionSimulator keys;
    keys.Char(WXK_RETURN);
    ASSERT_TRUE(pump_until([&] { return window->temppanel == nullptr; }));
    std::lock_guard lock(persk::state_mutex);
    EXPECT_EQ(persk::clocks.back(), "Europe/Oslo");
}

TEST_F(list_typing, in_the_years_digits_move_to_a_year_and_the_screen_follows) {
    window->changescreen(persk::fake_event("Calendar."));
    window->changeyear(persk::fake_event("2030"));
    window->months->Focus(1);
    window->months->Select(1);
    keyboard_in(window->years);
    // "2" goes on to the next year, as Down does; "2035" typed at once goes to 2035.
    type(window->years, {{"2", "2031"}});
    pause_typing();
    type(window->years, {{"2035", "2035"}});
    EXPECT_EQ(window->years->GetFocusedItem(), 4);
    std::vector<std::string> years;
    for (long row = 0; row < window->years->GetItemCount(); ++row) years.push_back(window->years->GetItemText(row).utf8_string());
    EXPECT_EQ(years, (std::vector<std::string>{"2031", "2032", "2033", "2034", "2035", "2036", "2037", "2038", "2039"}));
    EXPECT_EQ(window->days->GetItemCount(), 28);  // February 2035
    EXPECT_EQ(focused(window->months), "February");
    EXPECT_EQ(persk::ah, 0);
}

}  // namespace
