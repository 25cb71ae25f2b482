// What the Events screen's window tests share: the real main window with its tick stopped, the
// scripted dialogs, records, and signed-in accounts on the fake servers.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <wx/menu.h>

#include "dalvo/cloud/google_calendar_client.hpp"
#include "dalvo/cloud/microsoft_calendar_client.hpp"
#include "dalvo/dates.hpp"
#include "fakes/fake_google.hpp"
#include "fakes/fake_microsoft.hpp"
#include "fakes/signed_in.hpp"
#include "gui/support/pump.hpp"
#include "persk/persk.hpp"
#include "program/modal.hpp"
#include "program/mywin.hpp"

namespace events_test {

// Records every question and answers from a script: OK to every box, and the queued answers to
// the prompts: a text is typed and OK pressed, `cancel` presses Cancel (also once the queue is empty).
class scripted_dialogs : public program::modal {
public:
    struct box {
        std::string text;
        std::string caption;
        long style;
        bool operator==(const box&) const = default;
    };
    std::vector<box> boxes;
    std::vector<std::string> prompts;  // "title|caption|multi-line"
    struct cancelled {
        std::string typed;  // what the field held when Cancel was pressed
    };
    using answer = std::variant<std::string, cancelled>;
    std::deque<answer> answers;

    int message(const std::string& text, const std::string& caption, long style) override {
        boxes.push_back({text, caption, style});
        return wxOK;
    }
    // The field's text, whichever button closed the prompt.
    std::string prompt(const std::string& title, const std::string& caption, bool new_lines) override {
        const answer given = next_answer(title, caption, new_lines);
        if (const auto* typed = std::get_if<std::string>(&given)) return *typed;
        return std::get<cancelled>(given).typed;
    }
    std::optional<std::string> prompt_or_cancel(const std::string& title, const std::string& caption,
                                                bool new_lines) override {
        const answer given = next_answer(title, caption, new_lines);
        if (const auto* typed = std::get_if<std::string>(&given)) return *typed;
        return std::nullopt;
    }
    answer next_answer(const std::string& title, const std::string& caption, bool new_lines) {
        prompts.push_back(title + "|" + caption + "|" + (new_lines ? "multi-line" : "single line"));
        if (answers.empty()) return cancelled{};
        answer given = answers.front();
        answers.pop_front();
        return given;
    }
    std::optional<std::string> open_file(const std::string&, const std::string&) override { return std::nullopt; }
    std::optional<std::string> choose_folder(const std::string&) override { return std::nullopt; }
    bool open_browser(const std::string&) override { return false; }

    // The boxes shown, as "text / caption".
    std::vector<std::string> said() const {
        std::vector<std::string> out;
        for (const box& shown : boxes) out.push_back(shown.text + " / " + shown.caption);
        return out;
    }
};

inline const std::string primary = "primary@example.com";
inline const std::string me = "robin@example.com";

// A record as the data module builds it; its date text made by the data module.
inline persk::event_record record(int year, int month, int day, int hour, int minute, std::string text,
                                  std::string category = "Work", persk::repeat_steps repeat = {0, 0, 0, 0, 0}) {
    persk::event_record r;
    r.year = year, r.month = month, r.day = day, r.hour = hour, r.minute = minute;
    r.category = std::move(category);
    r.alarmtype = "Single.";
    r.reminders = {false, false, false};
    r.confirmed = "attending";
    r.datestr = dalvo::date_text(year, month, day);
    r.org = "You.";
    r.repeat = repeat;
    r.text = std::move(text);
    return r;
}

inline void reset_shared_state() {
    {
        std::lock_guard lock(persk::events_mutex);
        persk::events.clear();
    }
    std::lock_guard lock(persk::state_mutex);
    persk::categories.clear();
    persk::gao.reset();
    persk::mao.reset();
    persk::format = 24;
    persk::show_seconds = false;
    persk::which.reset();
}

class events_screen : public ::testing::Test {
protected:
    void SetUp() override {
        reset_shared_state();
        dialogs = std::make_shared<scripted_dialogs>();
        program::install_dialogs(dialogs);
        win = new Mywin(nullptr, "Merivane");
        // The tick would refill the lists and move past events; the tests drive the screen alone.
        win->timer.Stop();
        win->timer2.Stop();
    }
    void TearDown() override {
        win->Destroy();
        gui_test::pump(20);
        program::install_dialogs(nullptr);
        reset_shared_state();
    }

    static void store(std::vector<persk::event_record> records) {
        std::lock_guard lock(persk::events_mutex);
        persk::events = std::move(records);
    }
    static std::vector<persk::event_record> stored() {
        std::lock_guard lock(persk::events_mutex);
        return persk::events;
    }

    // The rows of one of our lists.
    static std::vector<std::string> rows(const platform::report_list* list) {
        std::vector<std::string> out;
        for (long row = 0; row < list->GetItemCount(); ++row) out.push_back(list->GetItemText(row).utf8_string());
        return out;
    }
    static std::string focused(const platform::report_list* list) {
        const long row = list->GetFocusedItem();
        return row < 0 ? "<none>" : list->GetItemText(row).utf8_string();
    }

    // Shows the store in `view` ("Date View." or "Category View."), as choosing that row does.
    void show_view(const std::string& view) {
        const long row = view == "Category View." ? 1 : 0;
        win->views->Select(0, false);
        win->views->Select(1, false);
        win->views->Focus(row);
        win->views->Select(row);
    }
    // Moves to the group and row as the user would with the arrows: focus and select.
    void choose_group(const std::string& group) {
        const long row = win->categories->FindItem(0, group);
        ASSERT_GE(row, 0) << group;
        for (long each = 0; each < win->categories->GetItemCount(); ++each) win->categories->Select(each, false);
        win->categories->Focus(row);
        win->categories->Select(row);
    }
    void choose_event(const std::string& text) {
        const long row = win->events->FindItem(0, text);
        ASSERT_GE(row, 0) << text;
        win->events->Focus(row);
        win->events->Select(row);
    }

    // A key press as the events or categories list hands it to its handler; true when passed on.
    static bool press(Mywin* window, void (Mywin::*handler)(platform::list_event&), int key, int modifiers = 0) {
        platform::list_event event(platform::LIST_KEY_DOWN);
        event.SetKey(key, modifiers);
        (window->*handler)(event);
        return event.GetSkipped();
    }

    // Opens the context menu of the focused events row and chooses the entry of that label, the
    // way the popped-up menu would (a menu command to the window). The labels offered are kept.
    std::vector<std::string> menu_labels;
    void open_menu_and_choose(const std::string& label) {
        menu_labels.clear();
        win->show_menu = [this, label](wxMenu& menu) {
            for (wxMenuItem* item : menu.GetMenuItems()) {
                menu_labels.push_back(item->GetItemLabelText().utf8_string());
                if (item->GetItemLabelText() == label) {
                    wxCommandEvent chosen(wxEVT_MENU, item->GetId());
                    chosen.SetEventObject(win);
                    win->ProcessWindowEvent(chosen);
                }
            }
        };
        platform::list_event event(platform::LIST_CONTEXT_MENU);
        win->econtext(event);
    }

    void sign_in_google() {
        std::lock_guard lock(persk::state_mutex);
        persk::gao = fakes::signed_in_google(google);
    }
    void sign_in_microsoft() {
        std::lock_guard lock(persk::state_mutex);
        persk::mao = fakes::signed_in_microsoft(microsoft);
    }
    // An Outlook event of the user's calendar, with that title and start (local wall clock).
    std::string outlook_item(const std::string& calendar_id, const std::string& subject, const std::string& start,
                             const std::string& organizer = "boss@example.com") {
        return microsoft.add_event(
            calendar_id,
            {{"subject", subject},
             {"start", {{"dateTime", start}, {"timeZone", "Europe/Berlin"}}},
             {"end", {{"dateTime", start}, {"timeZone", "Europe/Berlin"}}},
             {"organizer", {{"emailAddress", {{"name", "The Boss"}, {"address", organizer}}}}},
             {"attendees",
              {{{"emailAddress", {{"name", microsoft.user_name}, {"address", microsoft.user_address}}},
                {"type", "required"}}}}});
    }

    Mywin* win = nullptr;
    std::shared_ptr<scripted_dialogs> dialogs;
    fakes::fake_google google;
    fakes::fake_microsoft microsoft;
};

}  // namespace events_test
