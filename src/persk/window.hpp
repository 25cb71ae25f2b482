// What the data module and the calendar sync ask of the main window. The window implements it
// and keeps itself in `persk::cl`; the modules below it never see the toolkit.
#pragma once

#include <functional>
#include <string>

namespace persk {

class main_window {
public:
    virtual ~main_window() = default;

    // Runs `work` on the toolkit thread and waits for it to finish. Returns false, without
    // running it, once the window is being destroyed, so a worker can never hang on an exit.
    virtual bool on_ui(std::function<void()> work) = 0;

    // Events screen: the text of the focused row of its view list, empty when no row has the focus.
    virtual std::string focused_view() = 0;
    // Events screen: regroup by the named view ("Date View." or "Category View.").
    virtual void change_view(const std::string& view) = 0;
    // Calendar screen: recount the days.
    virtual void update_days(int unused) = 0;

    // Settings screen: the label of the "google" or "microsoft" account button.
    virtual void set_account_label(const std::string& /*account*/, const std::string& /*label*/) {}
    // Repaints the whole window.
    virtual void repaint() {}
};

}  // namespace persk
