// Notes saved before the loader has read notes.dat: nothing is written until it has, and then
// neither the stored notes nor the edits are lost. One test in its own program, since the
// loader reads notes once per process.
#include "dalvo/codec.hpp"
#include "gui/calendar_fixture.hpp"
#include "platform/paths.hpp"

namespace {

using namespace calendar_test;

struct before_the_loader : calendar_fixture {
    void SetUp() override {
        std::filesystem::create_directories(data_folder());
        platform::paths::write_file_atomically(
            data_folder() / "notes.dat",
            dalvo::codec::encode_notes({{"2027:1:1", {"stored"}}, {"2027:3:22", {"stored too"}}}));
        start(false);
    }
    persk::notes_book stored() {
        return dalvo::codec::decode_notes(platform::paths::read_file(data_folder() / "notes.dat")).value();
    }
    void save_day(int year, int month, int day, const std::string& field) {
        open_day(year, month, day);
        press(win->apanel, "Manage Notes.");
        win->t41->SetValue(wxString::FromUTF8(field));
        press(win->apanel, "Save.");
        press(win->apanel, "Close.");
    }
};

TEST_F(before_the_loader, saves_wait_for_the_loader_and_are_put_over_what_it_read) {
    save_day(2027, 3, 22, "edited");
    save_day(2027, 3, 23, "new day");
    save_day(2027, 3, 23, "new day, changed");
    // The window shows the edits at once; the file still holds what was stored.
    EXPECT_EQ(notes(), (persk::notes_book{{"2027:3:22", {"edited"}}, {"2027:3:23", {"new day, changed"}}}));
    EXPECT_EQ(stored(), (persk::notes_book{{"2027:1:1", {"stored"}}, {"2027:3:22", {"stored too"}}}));

    dalvo::load_settings(data_folder().string());
    const persk::notes_book expected{
        {"2027:1:1", {"stored"}}, {"2027:3:22", {"edited"}}, {"2027:3:23", {"new day, changed"}}};
    EXPECT_EQ(notes(), expected);
    EXPECT_EQ(stored(), expected);

    // From now on a save writes at once.
    save_day(2027, 1, 1, "");
    EXPECT_EQ(stored(), (persk::notes_book{{"2027:3:22", {"edited"}}, {"2027:3:23", {"new day, changed"}}}));
}

}  // namespace
