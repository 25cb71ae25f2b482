// Letters and digits typed in the screens' lists, pressed for real: each moves to the next row
// that starts with what was typed, the screen acts on that row as on a row reached by an arrow
// key, and no search box of the toolkit opens.
#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <wx/uiaction.h>

#include "dalvo/dates.hpp"
#include "dalvo/event_record.hpp"
#include "dalvo/sync/load.hpp"
#include "gui/support/window_fixture.hpp"
#include "persk/fake_event.hpp"
#include "persk/persk.hpp"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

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

// Letters no Latin layout has, each with its keysym: the key a Russian, Greek or Japanese
// keyboard gives it.
struct far_letter {
    const char* letter;
    KeySym keysym;
};
const far_letter far_letters[] = {
    {"ж", 0x6d6},        // Cyrillic_zhe
    {"ω", 0x7f9},        // Greek_omega
    {"東", 0x1006771},   // a keysym by its code point
};

// The key that gives the keysym on the display's keyboard. A keysym that no key gives is lent to
// a key that gives nothing: the same keys for the same keysyms in every test run on the display.
KeyCode key_giving(Display* display, KeySym wanted) {
    if (const KeyCode code = XKeysymToKeycode(display, wanted)) return code;
    int low = 0, high = 0;
    XDisplayKeycodes(display, &low, &high);
    int per_key = 0;
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(low), high - low + 1, &per_key);
    std::vector<KeyCode> unused;
    for (int code = high; code >= low; --code) {
        const KeySym* syms = map + (code - low) * per_key;
        if (std::all_of(syms, syms + per_key, [](KeySym s) { return s == NoSymbol; })) unused.push_back(code);
    }
    XFree(map);
    // Every letter of the table gets its key at once, in the table's order.
    KeyCode lent = 0;
    std::size_t next = 0;
    for (const far_letter& each : far_letters) {
        KeyCode code = XKeysymToKeycode(display, each.keysym);
        if (!code && next < unused.size()) {
            code = unused[next++];
            KeySym sym = each.keysym;
            XChangeKeyboardMapping(display, code, 1, &sym, 1);
        }
        if (each.keysym == wanted) lent = code;
    }
    XSync(display, False);
    return lent;
}

// Presses the key that gives the keysym, once the toolkit knows the key gives it.
void press_keysym(KeySym keysym) {
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    const KeyCode code = key_giving(display, keysym);
    ASSERT_NE(code, 0) << "no key for keysym " << keysym;
    ASSERT_TRUE(pump_until([&] {
        GdkKeymapKey* keys = nullptr;
        gint count = 0;
        const bool known = gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                                             static_cast<guint>(keysym), &keys, &count) &&
                           std::any_of(keys, keys + count, [&](const GdkKeymapKey& key) { return key.keycode == code; });
        g_free(keys);
        return known;
    }));
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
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
    // Waits for the list's focus to come to `row` and stay there.
    static void lands_on(platform::report_list* list, const std::string& row) {
        EXPECT_TRUE(pump_until([&] { return focused(list) == row; })) << focused(list);
        pump_until([&] { return focused(list) != row; }, std::chrono::milliseconds(150));  // a late move
        EXPECT_EQ(focused(list), row);
        EXPECT_EQ(list->GetSelectedItemCount(), 1);
        EXPECT_EQ(wxWindow::FindFocus(), list);
    }
    // The Events screen in its category view, its groups the categories of these events.
    void categories_named(const std::vector<std::string>& names) {
        {
            std::lock_guard lock(persk::events_mutex);
            persk::events.clear();
            int day = 1;
            for (const std::string& name : names) {
                persk::events.push_back(dalvo::new_event(2031, 3, day++, 9, 0, name, persk::tlist[0], "Visit", "None.",
                                                         {false, false, false}, {}, "", ""));
            }
        }
        window->changescreen(persk::fake_event("Events."));
        window->views->Focus(1);
        window->views->Select(1);
        ASSERT_EQ(window->categories->GetItemCount(), static_cast<long>(names.size()));
        window->categories->Focus(0);
        window->categories->Select(0);
    }
    // Adding a clock, with the keyboard in its list of countries.
    void open_countries() {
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
    open_countries();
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

TEST_F(list_typing, letters_beyond_latin_1_move_to_their_rows_from_their_keys) {
    categories_named({"Alpha", "Жара", "Жук", "Ωmega", "東京", "Zulu"});
    keyboard_in(window->categories);
    const struct {
        KeySym keysym;
        int times;
        const char* row;
    } steps[] = {
        {far_letters[0].keysym, 2, "Жук"},    // the letter again goes on to its next row
        {far_letters[1].keysym, 1, "Ωmega"},  // capital row, small letter typed
        {far_letters[2].keysym, 1, "東京"},
        {far_letters[0].keysym, 1, "Жара"},   // round past the end
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.row);
        pause_typing();
        for (int press = 0; press < step.times; ++press) press_keysym(step.keysym);
        lands_on(window->categories, step.row);
        // The Events screen lists the events of the group reached.
        EXPECT_EQ(window->events->GetItemCount(), 1);
    }
}

TEST_F(list_typing, text_an_input_method_commits_moves_as_typed_letters_do) {
    categories_named({"Alpha", "Жук", "Zulu"});
    keyboard_in(window->categories);
    // The toolkit's own input method: Ctrl+Shift+U, the character's code, then Space commits it.
    // Neither the code's digits nor the Space move the list themselves.
    wxUIActionSimulator keys;
    keys.Char('u', wxMOD_CONTROL | wxMOD_SHIFT);
    for (const char c : std::string("436")) keys.Char(c);
    pump(150);
    EXPECT_EQ(focused(window->categories), "Alpha");
    keys.Char(' ');
    lands_on(window->categories, "Жук");
}

TEST_F(list_typing, a_space_within_a_prefix_is_typed_and_a_space_alone_keeps_its_effect) {
    open_countries();
    type(window->templist2, {{"new z", "New Zealand"}});
    pause_typing();
    type(window->templist2, {{"new c", "New Caledonia"}});

    // The wizard's repetitions: "Every 7" is the seven hours, past the fifteen minutes.
    wxCommandEvent none;
    window->nes(none);
    window->next_event_screen(none);
    ASSERT_NE(window->reps, nullptr);
    keyboard_in(window->reps);
    type(window->reps, {{"Every 7", "Every 7 hours."}});
    pause_typing();
    type(window->reps, {{"Every 7 d", "Every 7 days."}});
    wxCommandEvent close;
    window->end_event(close);

    // In the years a space after a digit is part of the prefix, which no year starts with: the
    // list stays on the digit's year; a Space alone, after a pause, goes to today as ever.
    window->changescreen(persk::fake_event("Calendar."));
    const std::string this_year = std::to_string(now.year);  // the window's clock
    window->changeyear(persk::fake_event("2050"));
    keyboard_in(window->years);
    type(window->years, {{"2 ", "2051"}});
    pause_typing();
    wxUIActionSimulator keys;
    keys.Char(' ');
    EXPECT_TRUE(pump_until([&] { return focused(window->years) == this_year; })) << focused(window->years);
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
