// Writes of the display fields that the timers keep current.
#pragma once

#include <string>

#include <wx/textctrl.h>

#include "program/text.hpp"

namespace program {

// A field is written only when its text changes: every write is redrawn and told to a listening
// screen reader, and most seconds change nothing but a time.
inline void write_if_changed(wxTextCtrl* field, const std::string& text) {
    const wxString value = wx(text);
    if (field->GetValue() != value) field->ChangeValue(value);
}

}  // namespace program
