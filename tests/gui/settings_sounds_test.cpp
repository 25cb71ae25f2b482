// The alarm-sound and chime-sound lists and the volume slider: each stores its setting and lets
// the user hear it once on the one short-sound stream.
#include "gui/settings_fixture.hpp"

#include <algorithm>

#include <wx/uiaction.h>

#include "unit/support/sound_files.hpp"

namespace settings_test {
namespace {

// Runs in a folder of its own whose sounds/ holds long silent sounds under the program's sound
// names, so a preview is certainly still playing when the next one starts. "cat" is missing.
class settings_sounds : public settings_window {
protected:
    // Owns the temporary sound files; the test works inside its folder, so the working directory
    // has to be put back before this member is destroyed.
    test_support::sound_files files;
    // The working directory belongs to the whole process, so it is remembered here and restored in
    // TearDown() for the tests that follow.
    std::filesystem::path previous_folder;

    void SetUp() override {
        settings_window::SetUp();
        previous_folder = std::filesystem::current_path();
        std::filesystem::create_directories(files.path("sounds"));
        for (const std::string& name : persk::sounds) {
            if (name == "cat") continue;
            // Only the name changes: the content is still WAV data under an .ogg ending, so
            // playing it depends on the content and not on the ending.
            std::filesystem::rename(files.wav(name, 30), files.path("sounds/" + name + ".ogg"));
        }
        std::filesystem::current_path(files.path(""));
    }
    void TearDown() override {
        // The window and sounds of the base fixture are dealt with first, while the folder they
        // used is still the current one.
        settings_window::TearDown();
        std::filesystem::current_path(previous_folder);
    }

    // SetValue() moves the slider without sending an event, so the event a user's move would cause
    // is sent by hand.
    void slide_to(int value) {
        win->sld->SetValue(value);
        wxCommandEvent event(wxEVT_SLIDER, win->sld->GetId());
        event.SetEventObject(win->sld);
        event.SetInt(value);
        win->sld->GetEventHandler()->ProcessEvent(event);
    }
    // The lists show the sounds in the order of persk::sounds, so the position is the row. An
    // unknown name gives the size of the list, one past the last row.
    static long row_of(const std::string& name) {
        return static_cast<long>(std::find(persk::sounds.begin(), persk::sounds.end(), name) - persk::sounds.begin());
    }
};

TEST_F(settings_sounds, choosing_an_alarm_sound_plays_it_once_and_stores_it) {
    persk::appvolume = 0.4;
    build();
    ASSERT_FALSE(persk::handle);
    win->sounds->Select(row_of("dog"));  // the first preview: nothing to stop
    ASSERT_TRUE(persk::handle);
    // Keeps hold of the first stream, so it can still be asked whether it plays after
    // persk::handle has moved on to the next.
    const auto first = persk::handle;
    EXPECT_TRUE(first->is_playing());
    EXPECT_DOUBLE_EQ(first->volume(), 0.4);
    EXPECT_EQ(persk::alarmsound, "dog");

    win->sounds->Select(row_of("dog"), false);
    win->sounds->Select(row_of("rooster"));
    EXPECT_EQ(persk::alarmsound, "rooster");
    ASSERT_NE(persk::handle, first);
    EXPECT_FALSE(first->is_playing()) << "the preview before is cut off";
    EXPECT_TRUE(persk::handle->is_playing());
    EXPECT_EQ(persk::bongsound, "big ben");
}

TEST_F(settings_sounds, the_sound_already_chosen_plays_again) {
    build();
    // "default" is already the selected row after build(), so the handler is called directly
    // instead of going through a change of selection.
    win->changesound(persk::fake_event("default"));
    const auto first = persk::handle;
    ASSERT_TRUE(first);
    win->changesound(persk::fake_event("default"));
    EXPECT_NE(persk::handle, first);
    EXPECT_FALSE(first->is_playing());
    EXPECT_EQ(persk::alarmsound, "default");
}

TEST_F(settings_sounds, choosing_a_chime_sound_leaves_the_alarm_sound_alone) {
    // Differs from the initial volume of 1.0, which shows that the preview takes the stored
    // volume.
    persk::appvolume = 0.25;
    build();
    win->sounds2->Select(row_of("grandfather clock"));
    EXPECT_EQ(persk::bongsound, "grandfather clock");
    EXPECT_EQ(persk::alarmsound, "default");
    ASSERT_TRUE(persk::handle);
    EXPECT_DOUBLE_EQ(persk::handle->volume(), 0.25);
}

TEST_F(settings_sounds, the_slider_stores_the_volume_and_previews_the_alarm_sound) {
    persk::alarmsound = "bird";
    build();
    win->sounds2->Select(row_of("wolf"));  // a chime preview is playing
    const auto chime = persk::handle;
    ASSERT_TRUE(chime && chime->is_playing());

    // Covers an inner value and both ends. A move to 0 must start a new stream as well, though it
    // is silent. In the first round the stream being cut off is the chime preview, not an alarm
    // sound.
    for (const auto& [value, volume] : std::vector<std::pair<int, double>>{{37, 0.37}, {0, 0.0}, {100, 1.0}}) {
        const auto before = persk::handle;
        slide_to(value);
        EXPECT_DOUBLE_EQ(persk::appvolume, volume) << value;
        ASSERT_TRUE(persk::handle);
        EXPECT_NE(persk::handle, before);
        EXPECT_FALSE(before->is_playing()) << "the preview before is cut off at " << value;
        EXPECT_DOUBLE_EQ(persk::handle->volume(), volume);
    }
    EXPECT_EQ(persk::alarmsound, "bird");
    EXPECT_EQ(persk::bongsound, "wolf");
}

TEST_F(settings_sounds, the_slider_keys_raise_and_lower_the_volume_and_each_move_previews_it) {
    persk::appvolume = 0.5;
    build();
    win->Raise();
    win->sld->SetFocus();
    // The simulated keys go to whichever window has the focus, so they must wait until the slider
    // has it.
    ASSERT_TRUE(gui_test::pump_until([&] { return wxWindow::FindFocus() == win->sld; }));
    struct press {
        int key;
        int value;
    };
    // Down at 0 and Page Up at 100 move nothing: the press after them shows where the slider stood.
    const press presses[] = {
        {WXK_UP, 51},  {WXK_RIGHT, 52}, {WXK_PAGEUP, 62}, {WXK_DOWN, 61}, {WXK_LEFT, 60},
        {WXK_PAGEDOWN, 50}, {WXK_HOME, 0}, {WXK_DOWN, 0}, {WXK_RIGHT, 1}, {WXK_END, 100},
        {WXK_PAGEUP, 100}, {WXK_LEFT, 99},
    };
    wxUIActionSimulator keys;
    // Matches the stored volume of 0.5. From there an arrow key moves by 1 and a page key by 10:
    // 50, 51, 52, then Page Up to 62.
    int previous = 50;
    for (const press& each : presses) {
        SCOPED_TRACE(each.key);
        const auto before = persk::handle;
        keys.Char(each.key);
        // A press that moves nothing leaves no change to wait for, so its result shows in the next
        // one: Down at 0 followed by Right must give 1.
        if (each.value == previous) continue;
        // The key arrives through the event queue, so the new position is waited for and not read
        // at once.
        ASSERT_TRUE(gui_test::pump_until([&] { return win->sld->GetValue() == each.value; }))
            << "stands at " << win->sld->GetValue();
        EXPECT_DOUBLE_EQ(persk::appvolume, each.value / 100.0);
        EXPECT_NE(persk::handle, before) << "each move plays the alarm sound";
        previous = each.value;
    }
}

TEST_F(settings_sounds, a_preview_after_the_last_one_ended_still_plays) {
    build();
    win->changesound(persk::fake_event("bong"));
    ASSERT_TRUE(persk::handle);
    persk::handle->stop();  // as if it had ended
    const auto ended = persk::handle;
    slide_to(60);
    // The handle was still set but no longer playing, a different start from the first preview,
    // where there is none. A new stream must replace it.
    EXPECT_NE(persk::handle, ended);
    EXPECT_TRUE(persk::handle->is_playing());
    win->changesound2(persk::fake_event("bird"));
    EXPECT_TRUE(persk::handle->is_playing());
    EXPECT_EQ(persk::bongsound, "bird");
}

TEST_F(settings_sounds, a_sound_that_cannot_be_opened_changes_no_sound_setting) {
    build();
    win->changesound(persk::fake_event("dog"));
    const auto playing = persk::handle;
    ASSERT_TRUE(playing && playing->is_playing());

    // "cat" has no file. The old preview is stopped before the new sound is opened, and the
    // setting is stored only once that has worked, so the chime stays "big ben" while the stream
    // falls silent.
    win->sounds2->Select(row_of("cat"));
    EXPECT_EQ(persk::bongsound, "big ben");
    EXPECT_EQ(persk::handle, playing) << "the stopped stream stays held";
    EXPECT_FALSE(playing->is_playing());

    win->changesound(persk::fake_event("cat"));
    EXPECT_EQ(persk::alarmsound, "dog");

    // The slider still stores the volume when the alarm sound cannot be heard.
    persk::alarmsound = "cat";
    // Unlike the sound lists, the slider must keep its value although the preview fails: 20 is
    // stored as 0.2.
    slide_to(20);
    EXPECT_DOUBLE_EQ(persk::appvolume, 0.2);
    EXPECT_TRUE(win->IsShown()) << "the program goes on";
}

}  // namespace
}  // namespace settings_test
