/*
 * Stands in for the program's modal boxes: each call is first recorded, then answered from the
 * front of the queue for its kind, or with a fixed default once that queue is empty. The shared
 * pointer from install is held by both the program and the test, so the test can add answers and
 * read the record while the window runs.
 */
#include "gui/support/scripted_dialogs.hpp"

#include <wx/defs.h>

namespace gui_test {

std::shared_ptr<scripted_dialogs> scripted_dialogs::install() {
    auto stand_in = std::make_shared<scripted_dialogs>();
    program::install_dialogs(stand_in);
    return stand_in;
}

void scripted_dialogs::record(const question& asked_now) {
    asked.push_back(asked_now);
    // The question is already in the list when the callback runs, and the answer queues are read
    // only afterwards, so the callback may still supply the answer.
    if (while_open) while_open(asked_now);
}

int scripted_dialogs::message(const std::string& text, const std::string& caption, long style) {
    record({"message", text, caption, style, false});
    if (message_answers.empty()) return (style & wxYES_NO) ? wxNO : wxOK;
    const int answer = message_answers.front();
    message_answers.pop_front();
    return answer;
}

std::string scripted_dialogs::prompt(const std::string& title, const std::string& caption, bool new_lines) {
    record({"prompt", caption, title, 0, new_lines});
    if (prompt_answers.empty()) return {};
    std::string answer = prompt_answers.front();
    prompt_answers.pop_front();
    return answer;
}

std::optional<std::string> scripted_dialogs::open_file(const std::string& message, const std::string& wildcard) {
    record({"file", message, wildcard, 0, false});
    if (file_answers.empty()) return std::nullopt;
    // A queued nullopt is an answer in its own right: it cancels this one dialog and leaves the
    // next entry for the next call.
    auto answer = file_answers.front();
    file_answers.pop_front();
    return answer;
}

std::optional<std::string> scripted_dialogs::choose_folder(const std::string& message) {
    record({"folder", message, {}, 0, false});
    if (folder_answers.empty()) return std::nullopt;
    auto answer = folder_answers.front();
    folder_answers.pop_front();
    return answer;
}

bool scripted_dialogs::open_browser(const std::string& url) {
    record({"browser", url, {}, 0, false});
    return browser_opens;
}

std::vector<question> scripted_dialogs::of_kind(const std::string& kind) const {
    std::vector<question> found;
    for (const question& each : asked) {
        if (each.kind == kind) found.push_back(each);
    }
    return found;
}

}  // namespace gui_test
