// The notes editor: one note per line, saved into the notes and notes.dat at once.
#include <fstream>
#include <functional>

#include <wx/uiaction.h>

#include "dalvo/codec.hpp"
#include "gui/calendar_fixture.hpp"
#include "platform/paths.hpp"

namespace {

using namespace calendar_test;

// Opens the notes editor from a day view and checks that the notes in memory, the decoded
// notes.dat and the rows on screen agree. A day's notes are stored under year:month:day without
// leading zeros, as one string per line of the field. The day view and the editor take turns in
// apanel: after a save t41 is null and the day view is back, so a further edit has to press
// "Manage Notes." again. Some tests press "Save." themselves, while others leave the editor by
// keys or a screen change and expect the text to be kept.
struct notes_editor : calendar_fixture {
    // Opens the editor of the day from its day view.
    void edit(int year, int month, int day) {
        open_day(year, month, day);
        press(win->apanel, "Manage Notes.");
        // The tests use t41 straight after this call, so a missing editor is reported here first.
        ASSERT_NE(win->t41, nullptr);
    }
    // SetValue replaces the whole field, so nothing of the earlier text is mixed into what is
    // saved.
    void save_text(const std::string& field) {
        win->t41->SetValue(wxString::FromUTF8(field));
        press(win->apanel, "Save.");
    }
    // Reads the real file again on each call, so it shows what is on disk and not what the window
    // remembers.
    persk::notes_book stored() {
        return dalvo::codec::decode_notes(platform::paths::read_file(data_folder() / "notes.dat")).value();
    }
};

TEST_F(notes_editor, a_day_without_notes_opens_empty_with_the_caret_at_the_start) {
    edit(2027, 3, 22);
    EXPECT_EQ(text(win->t41->GetValue()), "");
    EXPECT_EQ(win->t41->GetInsertionPoint(), 0);
    EXPECT_TRUE(win->t41->IsMultiLine());
    EXPECT_EQ(text(win->t41->GetName()), "Notes. Enter your notes here, one per line.");
    EXPECT_FALSE(win->calendarpanel->IsShown());
    // Collects the buttons among the panel's direct children; finding "Save." alone shows that
    // those of the day view have gone.
    std::vector<std::string> buttons;
    for (wxWindow* child : win->apanel->GetChildren())
        if (auto* button = dynamic_cast<wxButton*>(child)) buttons.push_back(text(button->GetLabel()));
    EXPECT_EQ(buttons, std::vector<std::string>{"Save."});
    EXPECT_EQ(win->a, nullptr);  // the day view is gone
}

TEST_F(notes_editor, stored_notes_open_one_per_line_and_save_back_unchanged) {
    set_notes({{"2027:3:22", {"a", "b"}}, {"2027:3:23", {"other day"}}});
    edit(2027, 3, 22);
    // The last note also ends with a line break, so the caret at the end stands on a fresh line
    // and typing there begins a new note.
    EXPECT_EQ(text(win->t41->GetValue()), "a\nb\n");
    EXPECT_EQ(win->t41->GetInsertionPoint(), win->t41->GetLastPosition());
    press(win->apanel, "Save.");
    // The line break at the end must not come back as a third, empty note, and the other day's
    // entry must stay untouched.
    EXPECT_EQ(notes(), (persk::notes_book{{"2027:3:22", {"a", "b"}}, {"2027:3:23", {"other day"}}}));
    // Back in the day view of the same day.
    ASSERT_NE(win->a, nullptr);
    EXPECT_EQ(rows(win->a), (std::vector<std::string>{"No events.", "Note 1: a", "Note 2: b"}));
    EXPECT_EQ(win->t41, nullptr);
}

TEST_F(notes_editor, lines_become_notes_and_empty_lines_none) {
    const struct {
        const char* field;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\n\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"\n\nonly\n\n", {"only"}},
        {"  \nx", {"  ", "x"}},  // a line of blanks is a note
        {"Grüße, Zoë — 日本\n", {"Grüße, Zoë — 日本"}},
    };
    // Every round edits the same day, so each save must replace the notes of the round before. For
    // example, "a\n\nb" is stored as a and b, shown as Note 1 and Note 2, and opens again as
    // "a\nb\n".
    for (const auto& c : cases) {
        edit(2027, 3, 22);
        save_text(c.field);
        // notes() returns a copy, so a missing key is added by [] to that copy only and never to
        // the shared notes.
        EXPECT_EQ(notes()["2027:3:22"], c.lines) << c.field;
        std::vector<std::string> shown{"No events."};
        for (std::size_t i = 0; i < c.lines.size(); ++i) shown.push_back("Note " + std::to_string(i + 1) + ": " + c.lines[i]);
        EXPECT_EQ(rows(win->a), shown) << c.field;
        press(win->apanel, "Manage Notes.");
        std::string again;
        for (const auto& line : c.lines) again += line + "\n";
        EXPECT_EQ(text(win->t41->GetValue()), again);
        // Saving and closing returns to the Calendar screen, from where edit starts the next
        // round.
        press(win->apanel, "Save.");
        press(win->apanel, "Close.");
    }
}

TEST_F(notes_editor, an_empty_field_removes_the_day_and_the_days_list_counts_zero) {
    set_notes({{"2027:3:22", {"a", "b"}}});
    show_day(2027, 3, 22);
    EXPECT_EQ(rows(win->days)[21], "Monday 22nd; 0 events and 2 notes");
    edit(2027, 3, 22);
    // Nothing but line breaks gives no notes, and the day's key is then removed instead of staying
    // with an empty list.
    save_text("\n\n");
    EXPECT_EQ(notes().count("2027:3:22"), 0u);
    EXPECT_EQ(rows(win->a), std::vector<std::string>{"No events."});
    press(win->apanel, "Close.");
    EXPECT_EQ(rows(win->days)[21], "Monday 22nd; 0 events and 0 notes");
    EXPECT_EQ(win->days->GetFocusedItem(), 21);

    edit(2027, 3, 23);
    save_text("new");
    press(win->apanel, "Close.");
    // Notes have no singular, so one note reads "1 notes".
    EXPECT_EQ(rows(win->days)[22], "Tuesday 23rd; 0 events and 1 notes");
}

TEST_F(notes_editor, a_save_writes_notes_dat_at_once) {
    edit(2027, 3, 22);
    save_text("Grüße\nsecond");
    EXPECT_EQ(stored(), (persk::notes_book{{"2027:3:22", {"Grüße", "second"}}}));
    press(win->apanel, "Manage Notes.");
    save_text("");
    // The second save rewrites the file without the day; what it holds still decodes, to an empty
    // book.
    EXPECT_TRUE(stored().empty());
}

TEST_F(notes_editor, notes_dat_that_cannot_be_written_still_keeps_the_edit_without_a_message) {
    // A folder where notes.dat should be: the file cannot take its place.
    std::filesystem::create_directories(data_folder() / "notes.dat" / "inside");
    edit(2027, 3, 22);
    save_text("kept");
    // The edit reaches the notes in memory although the file could not be written.
    EXPECT_EQ(notes()["2027:3:22"], std::vector<std::string>{"kept"});
    ASSERT_NE(win->a, nullptr);
    EXPECT_EQ(rows(win->a), (std::vector<std::string>{"No events.", "Note 1: kept"}));
    EXPECT_TRUE(dialogs->messages.empty());
    EXPECT_TRUE(std::filesystem::is_directory(data_folder() / "notes.dat"));
}

// Typed with real keys and left by every way out but "Save.": the text is stored as "Save."
// stores it, in the notes and in notes.dat at once, and the Calendar screen counts it.
TEST_F(notes_editor, a_note_typed_and_left_unsaved_is_kept_by_every_way_out) {
    // persk::path is shared by the whole process, so its value is kept here and put back at the
    // end.
    const std::string saved_path = persk::path;
    persk::path = data_folder().string();
    wxUIActionSimulator keys;
    const struct {
        const char* route;
        std::function<void()> leave;
        std::string screen_after;
    } routes[] = {
        {"Alt+2, then Alt+3",
         [&] {
             // Simulated keys arrive through the event queue, so each screen switch is awaited
             // before the next key is sent.
             keys.Char('2', wxMOD_ALT);
             ASSERT_TRUE(gui_test::pump_until([] { return persk::which == "Clock."; }));
             keys.Char('3', wxMOD_ALT);
             ASSERT_TRUE(gui_test::pump_until([] { return persk::which == "Calendar."; }));
         },
         "Calendar."},
        {"Alt+N",
         [&] {
             keys.Char('n', wxMOD_ALT);
             ASSERT_TRUE(gui_test::pump_until([&] { return win->p2 && win->p2->IsShown(); }));
         },
         "Calendar."},
        {"Ctrl+H, then a second start",
         [&] {
             keys.Char('h', wxMOD_CONTROL);
             ASSERT_TRUE(gui_test::pump_until([&] { return !win->IsShown(); }));
             // The temporary stream closes at once, so the request is complete on disk before the
             // timer starts ticking.
             std::ofstream(data_folder() / "open.pid") << "hello";
             // The running tick meets the wake-up request.
             win->start_tick_timer();
             ASSERT_TRUE(gui_test::pump_until([&] { return win->IsShown(); }));
             // Stopped again, as the fixture does after building the window, so that no tick runs
             // into the later steps.
             win->timer.Stop();
         },
         "Main Screen."},
    };
    // Incremented before use, so the three routes get the 11th, 12th and 13th and none finds notes
    // left by another.
    int day = 10;
    for (const auto& route : routes) {
        SCOPED_TRACE(route.route);
        persk::which.reset();
        win->changescreen(persk::fake_event("Calendar."));
        edit(2027, 3, ++day);
        // The simulator types into whatever has the focus, so the test goes on only once the field
        // really has it.
        win->Raise();
        win->t41->SetFocus();
        ASSERT_TRUE(gui_test::pump_until([&] { return wxWindow::FindFocus() == win->t41; }));
        keys.Text("milk");
        keys.Char(WXK_RETURN);
        keys.Text("bread");
        // The keys must all have arrived before the editor is left, or the end of the text would
        // be missing from what is stored.
        ASSERT_TRUE(gui_test::pump_until([&] { return win->t41 && text(win->t41->GetValue()) == "milk\nbread"; }));
        route.leave();
        const std::string key = "2027:3:" + std::to_string(day);
        const std::vector<std::string> typed{"milk", "bread"};
        EXPECT_EQ(notes()[key], typed);
        EXPECT_EQ(stored()[key], typed);
        EXPECT_EQ(win->t41, nullptr);
        // Only the routes that end on the Calendar screen go on to read the days list; the count
        // must then be right after a fresh build.
        if (route.screen_after == "Calendar.") {
            persk::which.reset();
            win->changescreen(persk::fake_event("Calendar."));
            const std::string row = rows(win->days)[static_cast<std::size_t>(day - 1)];
            EXPECT_TRUE(row.ends_with("; 0 events and 2 notes")) << row;
        }
    }
    persk::path = saved_path;
}

TEST_F(notes_editor, leaving_the_editor_unchanged_writes_nothing) {
    set_notes({{"2027:3:22", {"a"}}});
    edit(2027, 3, 22);
    press(win->apanel, "Save.");
    // With the file gone, any write made while leaving the editor would show by bringing it back.
    std::filesystem::remove(data_folder() / "notes.dat");
    press(win->apanel, "Manage Notes.");
    persk::which.reset();
    win->changescreen(persk::fake_event("Clock."));
    EXPECT_FALSE(std::filesystem::exists(data_folder() / "notes.dat"));
    EXPECT_EQ(notes(), (persk::notes_book{{"2027:3:22", {"a"}}}));
}

}  // namespace
