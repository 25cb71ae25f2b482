// Single-line fields that show what the program writes into them (a time, a date, a status) and
// that the user only reads.
#pragma once

class wxTextCtrl;
class wxString;

namespace platform {

// Taking the keyboard focus selects nothing in the field, so a screen reader says its name and its
// text; Up and Down stay in the field instead of moving the focus to another control.
void make_display_field(wxTextCtrl* field);

// Writes `text` into a display field. A field that already reads so is left alone; otherwise only
// the characters that differ are replaced, so nothing is selected, no selection change is
// announced, and a caret before or after the replaced characters stays by the same text.
void show_text(wxTextCtrl* field, const wxString& text);

}  // namespace platform
