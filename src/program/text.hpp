// Texts that come from the toolkit or from our own code, as UTF-8.
#pragma once

#include <string>

#include <wx/string.h>

namespace program {

inline std::string utf8(const wxString& text) {
    return text.utf8_string();
}
inline const std::string& utf8(const std::string& text) {
    return text;
}
inline wxString wx(const std::string& text) {
    return wxString::FromUTF8(text);
}

// A one-line answer as it was meant: without the line ends and blanks typed around it (a prompt's
// field takes Enter as a line end).
inline std::string trimmed(const std::string& text) {
    const char* const blanks = " \t\r\n";
    const std::string::size_type first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The text of any object with GetText: a list event of ours or a persk::fake_event.
template <class Event>
std::string text_of(const Event& event) {
    return utf8(event.GetText());
}

}  // namespace program
