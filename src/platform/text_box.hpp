// Multi-line read-only boxes that the program fills and hands the keyboard to for reading.
#pragma once

class wxTextCtrl;
class wxString;

namespace platform {

// Keeps the box's insertion point at the start of its text whenever the box is without the
// keyboard focus, from now on. A screen reader told of a move of the insertion point in a box that
// takes the focus at the same moment takes the box for focused without a word, and then passes
// over the focus itself: the box is not read.
void keep_caret_at_start(wxTextCtrl* box);

// Puts `text` in the place of the box's text, leaving the insertion point where it is when it is
// at the start: nothing tells the screen reader of a moved insertion point.
void replace_text(wxTextCtrl* box, const wxString& text);

}  // namespace platform
