// The main window on the test display with the wizard open, a clock the test sets, scripted
// dialogs, and a record of the Calendar and Events refreshes the wizard asks for.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>

#include "gui/support/pump.hpp"
#include "persk/persk.hpp"
#include "unit/support/local_time.hpp"
#include "program/modal.hpp"
#include "program/mywin.hpp"

namespace wizard_test {

// Everything the wizard asked and told, and the refreshes it asked for, in one order.
using journal = std::vector<std::string>;

class scripted_dialogs : public program::modal {
public:
    explicit scripted_dialogs(journal& log) : log_(log) {}

    struct message_box {
        std::string text, caption;
        long style;
    };
    std::vector<message_box> messages;
    std::deque<int> message_answers;  // when none is left: wxOK, or wxNO for Yes/No
    std::vector<std::string> prompts;
    std::deque<std::optional<std::string>> prompt_answers;  // nothing: Cancel

    int message(const std::string& text, const std::string& caption, long style) override {
        messages.push_back({text, caption, style});
        log_.push_back("message " + caption + " " + text);
        if (!message_answers.empty()) {
            const int answer = message_answers.front();
            message_answers.pop_front();
            return answer;
        }
        return (style & wxYES_NO) ? wxNO : wxOK;
    }
    std::string prompt(const std::string& title, const std::string& caption, bool new_lines) override {
        return prompt_or_cancel(title, caption, new_lines).value_or("");
    }
    std::optional<std::string> prompt_or_cancel(const std::string& title, const std::string& caption,
                                                bool new_lines) override {
        prompts.push_back(title);
        EXPECT_EQ(title, caption);
        EXPECT_TRUE(new_lines);
        if (prompt_answers.empty()) {
            ADD_FAILURE() << "unexpected prompt " << title;
            return std::nullopt;
        }
        std::optional<std::string> answer = prompt_answers.front();
        prompt_answers.pop_front();
        return answer;
    }
    std::optional<std::string> open_file(const std::string& message, const std::string&) override {
        ADD_FAILURE() << "unexpected file dialog " << message;
        return std::nullopt;
    }
    std::optional<std::string> choose_folder(const std::string& message) override {
        ADD_FAILURE() << "unexpected folder dialog " << message;
        return std::nullopt;
    }
    bool open_browser(const std::string& url) override {
        ADD_FAILURE() << "unexpected browser " << url;
        return false;
    }

private:
    journal& log_;
};

// The real window; only the two refreshes that other screens own are recorded on their way.
class recording_window : public Mywin {
public:
    explicit recording_window(journal& log) : Mywin(nullptr, "Merivane"), log_(log) {}

    using Mywin::change_view;
    void change_view(const std::string& view) override {
        log_.push_back("change_view " + view);
        Mywin::change_view(view);
    }
    void update_days(int unused = 0) override {
        log_.push_back("update_days");
        Mywin::update_days(unused);
    }

private:
    journal& log_;
};

inline platform::tz::local_time at(int year, int month, int day, int hour, int minute) {
    return test_support::local_time_at(year, month, day, hour, minute);
}

inline void reset_shared_state() {
    {
        std::lock_guard lock(persk::events_mutex);
        persk::events.clear();
    }
    std::lock_guard lock(persk::state_mutex);
    persk::categories.clear();
    persk::calendars = {};
    persk::gao.reset();
    persk::mao.reset();
    persk::localtz = "Europe/Berlin";
    persk::format = 24;
    persk::event_stage = 0;
    persk::event_temp.assign(11, persk::wizard_slot{0});
    persk::which.reset();
    persk::log = nullptr;
}

inline std::vector<std::string> rows_of(const platform::report_list* list) {
    std::vector<std::string> rows;
    for (long row = 0; row < list->GetItemCount(); ++row) rows.push_back(list->GetItemText(row).utf8_string());
    return rows;
}

inline std::string focused_text(const platform::report_list* list) {
    return list->GetItemText(list->GetFocusedItem()).utf8_string();
}

// Moves the list to the row as the user's arrow keys do: focus, then selection.
inline void choose(platform::report_list* list, const std::string& text) {
    const long row = list->FindItem(0, wxString::FromUTF8(text));
    ASSERT_GE(row, 0) << text;
    list->Focus(row);
    list->Select(row);
}

class wizard_fixture : public ::testing::Test {
protected:
    void SetUp() override {
        reset_shared_state();
        dialogs = std::make_shared<scripted_dialogs>(log);
        program::install_dialogs(dialogs);
        window = new recording_window(log);
        // Tests drive every step themselves; the tick would only move events under them.
        window->timer.Stop();
        window->read_clock = [this] { return now; };
        window->changescreen(persk::fake_event("Main Screen."));
    }
    void TearDown() override {
        window->Destroy();
        gui_test::pump(20);
        program::install_dialogs(nullptr);
        reset_shared_state();
    }

    void nes() {
        wxCommandEvent event;
        window->nes(event);
    }
    void next() {
        wxCommandEvent event;
        window->next_event_screen(event);
    }
    void previous() {
        wxCommandEvent event;
        window->previous_event_screen(event);
    }
    void close() {
        wxCommandEvent event;
        window->end_event(event);
    }
    // From stage 0 with this date and time focused to stage 1.
    void to_details(const std::string& year, const std::string& month, const std::string& day,
                    const std::string& hour, const std::string& minute) {
        choose(window->yrs, year);
        choose(window->mns, month);
        choose(window->dys, day);
        choose(window->hrs, hour);
        choose(window->mins, minute);
        next();
    }

    // The wizard panels that exist on the window: children that are none of the five screens.
    std::vector<wxWindow*> wizard_panels() const {
        std::vector<wxWindow*> found;
        for (wxWindow* child : window->GetChildren()) {
            if (!dynamic_cast<wxPanel*>(child)) continue;
            if (child == window->mainpanel || child == window->timepanel || child == window->calendarpanel ||
                child == window->eventspanel || child == window->settingspanel)
                continue;
            if (child->IsBeingDeleted() || wxTheApp->IsScheduledForDestruction(child) || window->retired(child)) continue;
            found.push_back(child);
        }
        return found;
    }
    // The labels of the buttons on the wizard panel, in order.
    std::vector<std::string> buttons() const {
        std::vector<std::string> labels;
        for (wxWindow* child : window->p2->GetChildren())
            if (auto* button = dynamic_cast<wxButton*>(child)) labels.push_back(button->GetLabel().utf8_string());
        return labels;
    }
    // The command that the installed shortcut table gives the key, or wxID_NONE.
    int shortcut(int flags, int key) const {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key;
        event.m_altDown = flags & wxACCEL_ALT;
        event.m_controlDown = flags & wxACCEL_CTRL;
        const wxAcceleratorTable* table = window->GetAcceleratorTable();
        const int command = table && table->IsOk() ? table->GetCommand(event) : -1;
        return command == -1 ? wxID_NONE : command;
    }

    journal log;
    std::shared_ptr<scripted_dialogs> dialogs;
    recording_window* window = nullptr;
    platform::tz::local_time now = at(2027, 3, 17, 13, 5);
};

}  // namespace wizard_test
