// Asking the user for a line or a block of text.
#include "program/modal.hpp"
#include "program/mywin.hpp"

std::string Mywin::ask(const std::string& message, bool new_lines) {
    // No parent: the prompt stands on its own, as the sign-ins expect.
    return program::dialogs().prompt(message, message, new_lines);
}
