// Answers the program's modal questions in a test, and records what was asked.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "program/modal.hpp"

namespace gui_test {

struct question {
    std::string kind;  // "message", "prompt", "file", "folder", "browser"
    std::string text;  // the message, the prompt's caption, the file or folder message, the address
    std::string caption;
    long style = 0;
    bool new_lines = false;
};

class scripted_dialogs : public program::modal {
public:
    // Installs a fresh stand-in for the rest of the test and returns it.
    static std::shared_ptr<scripted_dialogs> install();

    int message(const std::string& text, const std::string& caption, long style) override;
    std::string prompt(const std::string& title, const std::string& caption, bool new_lines) override;
    std::optional<std::string> open_file(const std::string& message, const std::string& wildcard) override;
    std::optional<std::string> choose_folder(const std::string& message) override;
    bool open_browser(const std::string& url) override;

    // Everything asked, in order.
    std::vector<question> asked;
    // Answers, used in order; when none is left a message box answers wxOK (wxNO for Yes/No),
    // a prompt is cancelled (empty text) and the file and folder dialogs are cancelled.
    std::deque<int> message_answers;
    std::deque<std::string> prompt_answers;
    std::deque<std::optional<std::string>> file_answers;
    std::deque<std::optional<std::string>> folder_answers;
    bool browser_opens = true;
    // Runs while a question is "open", before it is answered (the user's time at the box).
    std::function<void(const question&)> while_open;

    std::vector<question> of_kind(const std::string& kind) const;

private:
    void record(const question& asked_now);
};

}  // namespace gui_test
