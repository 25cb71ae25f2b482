// "Import ICS." and "Export to ICS." on the Calendar screen.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <sys/stat.h>

#include <wx/msgdlg.h>

#include "gui/calendar_fixture.hpp"

namespace {

using namespace calendar_test;
namespace fs = std::filesystem;

// Drives the import and export buttons of the Calendar screen through the real window and checks
// the shared event store, the recorded messages and the files on disk. The scripted dialogs must
// hold their answer, a path or a cancellation, before a button is pressed. An import is read on a
// worker, so its helper waits for a new message before the test looks at the store; after an
// export the message is expected as soon as the press returns. Input is taken from the sample
// files under the test data folder or from calendars that a test has just exported.
std::string fixture(const std::string& name) {
    return (fs::path(MERIVANE_TEST_DATA) / "ical" / name).string();
}

struct calendar_ics : calendar_fixture {
    // Returns a copy made under events_mutex, so the tests can index and compare it without
    // holding the lock.
    std::vector<persk::event_record> store() {
        std::lock_guard lock(persk::events_mutex);
        return persk::events;
    }
    // The file is read on a worker; the import ends with its message.
    void import_file(const std::optional<std::string>& file) {
        // The answer is set before the press, because open_file hands it out while the click is
        // being handled.
        dialogs->file_answer = file;
        // The wait below ends only when the list grows beyond this count, so a message left by an
        // earlier step cannot end it too soon.
        const std::size_t shown = dialogs->messages.size();
        press(win->calendarpanel, "Import ICS.");
        // A cancelled dialog brings no message, so waiting for one would only run into the
        // timeout.
        if (file) {
            ASSERT_TRUE(gui_test::pump_until([&] { return dialogs->messages.size() > shown; }));
        }
    }
    void export_to(const std::optional<std::string>& folder) {
        dialogs->folder_answer = folder;
        press(win->calendarpanel, "Export to ICS.");
    }
    // Accounts for exactly the messages since the last call: the size must be 1, and the list is
    // cleared for the next step. A wrong size returns before messages[0] is touched.
    void expect_one_message(const std::string& message) {
        ASSERT_EQ(dialogs->messages.size(), 1u);
        EXPECT_EQ(dialogs->messages[0].text, message);
        EXPECT_EQ(dialogs->messages[0].caption, "Information.");
        EXPECT_EQ(dialogs->messages[0].style, wxOK | wxICON_INFORMATION);
        dialogs->messages.clear();
    }
};

TEST_F(calendar_ics, a_cancelled_file_dialog_does_nothing) {
    import_file(std::nullopt);
    // Comparing the whole vector also shows that the dialog came up just once.
    EXPECT_EQ(dialogs->asked, std::vector<std::string>{"Please choose the ICS file to import."});
    EXPECT_EQ(dialogs->wildcard, "Calendar File (*.ics)|*.ics");
    EXPECT_TRUE(dialogs->messages.empty());
    EXPECT_TRUE(store().empty());
}

TEST_F(calendar_ics, the_events_are_appended_counted_and_the_days_recounted) {
    // The day is shown before the import so that its row already holds a count that the import has
    // to renew. Rows start at 0, so the 17th is row 16.
    show_day(2027, 3, 17);
    EXPECT_EQ(rows(win->days)[16], "Wednesday 17th; 0 events and 0 notes");
    import_file(fixture("three.ics"));
    expect_one_message("3 events imported.");
    const auto events = store();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].text, "Room 4");
    // The five fields are compared as one vector, so a mismatch prints the whole start time.
    EXPECT_EQ(std::vector<int>({events[1].year, events[1].month, events[1].day, events[1].hour, events[1].minute}),
              std::vector<int>({2027, 3, 18, 14, 0}));
    for (const auto& e : events) {
        EXPECT_EQ(e.category, "imported calendar");
        EXPECT_EQ(e.alarmtype, "None.");
    }
    // The list is read without choosing the day again, so the import itself must have brought
    // about the recount.
    EXPECT_EQ(rows(win->days)[16], "Wednesday 17th; 1 event and 0 notes");
    EXPECT_EQ(rows(win->days)[17], "Thursday 18th; 1 event and 0 notes");
    EXPECT_EQ(win->days->GetFocusedItem(), 16);
    // The import adds no category.
    std::lock_guard lock(persk::state_mutex);
    EXPECT_TRUE(std::find(persk::categories.begin(), persk::categories.end(), "imported calendar") ==
                persk::categories.end());
}

TEST_F(calendar_ics, counts_have_no_singular_and_the_same_file_twice_is_there_twice) {
    import_file(fixture("outlook.ics"));
    expect_one_message("1 events imported.");
    // An empty calendar counts as a successful import of 0 events and adds nothing, so the store
    // ends with 1 + 0 + 1 = 2 records.
    import_file(fixture("empty.ics"));
    expect_one_message("0 events imported.");
    import_file(fixture("outlook.ics"));
    expect_one_message("1 events imported.");
    const auto events = store();
    ASSERT_EQ(events.size(), 2u);
    // Whole records are equal: the second import neither merges with the first nor marks its copy
    // as different.
    EXPECT_EQ(events[0], events[1]);
    EXPECT_EQ(events[0].attenders.size(), 3u);
}

TEST_F(calendar_ics, a_file_that_fails_leaves_the_store_as_it_was_however_often_it_is_tried) {
    import_file(fixture("thunderbird.ics"));
    expect_one_message("1 events imported.");
    // The store holds one event beforehand, so a failure that emptied it would show as clearly as
    // one that left half an import behind.
    const auto before = store();
    for (const char* name : {"not_ical.csv", "truncated.ics", "bad_start.ics", "not there.ics"}) {
        // The second attempt shows that a failed import leaves nothing behind that changes the
        // next one.
        for (int attempt = 0; attempt < 2; ++attempt) {
            import_file(fixture(name));
            expect_one_message("An error occured and I couldn't import the file.");
            EXPECT_EQ(store(), before) << name;
        }
    }
}

// A file that is slow to come (here a pipe that nothing writes into yet) is read on a worker:
// the window answers meanwhile, and the events arrive once the file has been read.
TEST_F(calendar_ics, the_window_answers_while_a_file_is_read) {
    // Opening a named pipe for reading blocks until someone opens it for writing, which holds the
    // import at its start for as long as the test wants.
    const std::string pipe = home.path("slow.ics");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    dialogs->file_answer = pipe;
    // Pressed directly, not through import_file, since that helper waits for a message that cannot
    // come before the pipe is fed.
    press(win->calendarpanel, "Import ICS.");
    bool answered = false;
    // The queued call runs only when the window's event loop gets to it, so it would stay
    // unanswered if the read blocked that loop.
    win->CallAfter([&] { answered = true; });
    EXPECT_TRUE(gui_test::pump_until([&] { return answered; }));
    win->changescreen(persk::fake_event("Events."));
    EXPECT_TRUE(win->eventspanel->IsShown());
    EXPECT_TRUE(dialogs->messages.empty());
    EXPECT_TRUE(store().empty());

    // Writing has its own thread because opening and filling a pipe can block, and this thread
    // must go on pumping events. The stream closes as the lambda ends, which gives the reader its
    // end of file.
    std::thread writer([&] {
        std::ofstream out(pipe, std::ios::binary);
        std::ifstream in(fixture("three.ics"), std::ios::binary);
        out << in.rdbuf();
    });
    // An EXPECT, so that the join below is reached even after a timeout; destroying a thread that
    // is still joinable would end the program.
    EXPECT_TRUE(gui_test::pump_until([&] { return !dialogs->messages.empty(); }));
    writer.join();
    expect_one_message("3 events imported.");
    EXPECT_EQ(store().size(), 3u);
}

TEST_F(calendar_ics, a_cancelled_folder_dialog_writes_nothing) {
    export_to(std::nullopt);
    EXPECT_EQ(dialogs->asked, std::vector<std::string>{"Please choose a directory to save the file into."});
    EXPECT_TRUE(dialogs->messages.empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(home.path("")), fs::directory_iterator()), 1);  // the data folder
}

TEST_F(calendar_ics, export_writes_every_event_and_imports_back) {
    const fs::path out = home.path("export folder");
    fs::create_directories(out);
    // An empty store is still a calendar.
    export_to(out.string());
    expect_one_message("Calendar exported successfully!");
    ASSERT_TRUE(fs::exists(out / "Exported from Merivane.ics"));

    // The hour and minute have one digit each, so 9:07 comes back right only if export and import
    // agree on the padding.
    add_event(2027, 3, 5, 9, 7, "Dentist");
    {
        // add_event has no parameter for attenders, so they are put into the stored record under
        // the lock.
        std::lock_guard lock(persk::events_mutex);
        persk::events[0].attenders = {{"ann@example.com", "attending", true}, {"bob@example.com", "declined", std::nullopt}};
    }
    // iCalendar text escapes semicolons and commas with a backslash. The title compares equal
    // below only if the export's escaping is undone by the import and the non-ASCII letter
    // survives.
    add_event(2027, 3, 6, 23, 59, "Zoë's party; bring cake, candles");
    const auto exported = store();
    export_to(out.string());  // replaces the first file
    expect_one_message("Calendar exported successfully!");
    EXPECT_EQ(store(), exported);  // exporting changes nothing
    // The file lies in the folder under its own name, not beside it with a backslash in the name.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(home.path("")), fs::directory_iterator()), 2);  // data and export

    {
        // Imports append, so without emptying the store the result would be four events, with the
        // old ones at the indexes checked below.
        std::lock_guard lock(persk::events_mutex);
        persk::events.clear();
    }
    import_file((out / "Exported from Merivane.ics").string());
    expect_one_message("2 events imported.");
    const auto back = store();
    ASSERT_EQ(back.size(), 2u);
    // The records are not compared whole, because the category changes from "Work" to "imported
    // calendar" on the way.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back[i].text, exported[i].text);
        EXPECT_EQ(std::vector<int>({back[i].year, back[i].month, back[i].day, back[i].hour, back[i].minute}),
                  std::vector<int>({exported[i].year, exported[i].month, exported[i].day, exported[i].hour,
                                    exported[i].minute}));
        EXPECT_EQ(back[i].category, "imported calendar");
    }
    ASSERT_EQ(back[0].attenders.size(), 2u);
    EXPECT_EQ(back[0].attenders[0].email, "ann@example.com");
    EXPECT_EQ(back[0].attenders[1].email, "bob@example.com");
}

TEST_F(calendar_ics, a_folder_that_cannot_be_written_says_so) {
    add_event(2027, 3, 5, 9, 7, "Dentist");
    const fs::path not_a_folder = home.path("plain file");
    // The temporary stream closes at the end of the statement and leaves a plain file where the
    // export needs a folder.
    std::ofstream(not_a_folder) << "x";
    export_to(not_a_folder.string());
    expect_one_message("Calendar could not be exported.");

    const fs::path taken = home.path("taken");
    // A folder already bears the export's file name, so the file cannot take its place; the folder
    // must still be there afterwards.
    fs::create_directories(taken / "Exported from Merivane.ics");
    export_to(taken.string());
    expect_one_message("Calendar could not be exported.");
    EXPECT_TRUE(fs::is_directory(taken / "Exported from Merivane.ics"));
}

// Far years go out and come back as they are: the import of our own export takes every event.
TEST_F(calendar_ics, events_of_far_years_export_and_import_back) {
    // Each start_line is the expected date and time in fixed-width digits: 1600, 3, 1, 8, 15
    // becomes 16000301T081500, with the seconds written as 00.
    const struct {
        int year, month, day, hour, minute;
        const char* start_line;
    } cases[] = {
        {1600, 3, 1, 8, 15, "DTSTART:16000301T081500"},
        {2300, 6, 30, 12, 0, "DTSTART:23000630T120000"},
        {2500, 2, 28, 23, 59, "DTSTART:25000228T235900"},
        {3001, 1, 1, 0, 0, "DTSTART:30010101T000000"},
        {9999, 12, 31, 23, 59, "DTSTART:99991231T235900"},
    };
    for (const auto& c : cases) add_event(c.year, c.month, c.day, c.hour, c.minute, "Year " + std::to_string(c.year));
    const auto exported = store();
    const fs::path out = home.path("far years");
    fs::create_directories(out);
    export_to(out.string());
    expect_one_message("Calendar exported successfully!");

    // Binary mode keeps the line ends as written, since the search below includes the "\r\n".
    std::ifstream file(out / "Exported from Merivane.ics", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // With the line end in the search, the value must stop right after the seconds.
    for (const auto& c : cases)
        EXPECT_NE(text.find(std::string(c.start_line) + "\r\n"), std::string::npos) << c.start_line;
    EXPECT_EQ(text.find("00000000T"), std::string::npos);

    {
        std::lock_guard lock(persk::events_mutex);
        persk::events.clear();
    }
    import_file((out / "Exported from Merivane.ics").string());
    expect_one_message("5 events imported.");
    const auto back = store();
    ASSERT_EQ(back.size(), std::size(cases));
    for (std::size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].text, exported[i].text);
        // Compared with the table and not with the exported records, so a year altered when the
        // event was first built would show too.
        EXPECT_EQ(std::vector<int>({back[i].year, back[i].month, back[i].day, back[i].hour, back[i].minute}),
                  std::vector<int>({cases[i].year, cases[i].month, cases[i].day, cases[i].hour, cases[i].minute}))
            << cases[i].start_line;
    }
}

}  // namespace
