// Writes of the display fields that the timers keep current.
#pragma once

#include <string>

#include <wx/textctrl.h>

#include "platform/display_field.hpp"
#include "program/text.hpp"

namespace program {

// A field is written only when its text changes: every write is redrawn and told to a listening
// screen reader, and most seconds change nothing but a time. A change replaces only the
// characters that differ, so a screen reader in the field hears no selection deleted.
inline void write_if_changed(wxTextCtrl* field, const std::string& text) {
    platform::show_text(field, wx(text));
}

}  // namespace program
