// What the Events screen's handlers share: their messages, and ending on their own failure.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include <wx/defs.h>

#include "platform/log.hpp"
#include "program/modal.hpp"

namespace program {

// A message box with an OK button and the information icon.
inline void say(const std::string& text, const std::string& caption) {
    dialogs().message(text, caption, wxOK | wxICON_INFORMATION);
}

// Runs a handler's work; a failure ends the work there and is logged, the event loop goes on.
template <class Work>
void guarded(const char* what, Work&& work) {
    try {
        std::forward<Work>(work)();
    } catch (const std::exception& failure) {
        platform::log::get("events")->debug("{}: {}", what, failure.what());
    }
}

}  // namespace program
