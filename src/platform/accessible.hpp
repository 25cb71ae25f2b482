// Accessible names that screen readers read.
#pragma once

#include <string>

class wxSlider;
class wxWindow;
class wxString;

namespace platform {

// Sets the window's name and the name the screen reader reads (on GTK, the ATK name of its
// widget and of its connect widget; for our list class, of its tree view as well).
void set_accessible_name(wxWindow* window, const std::string& name);

// Only the screen reader's part of the above, for controls that set their window name themselves.
void name_for_screen_reader(wxWindow* window, const wxString& name);

// Shows where the keyboard focus is from the start, not only once a key was pressed, so the
// focused row of a list is drawn and reported as focused at once (GTK hides it until then).
void show_keyboard_focus(wxWindow* top_level);

// Tells screen readers each time the top-level window is shown (the first time, and again after
// it was hidden) that it is showing and visible. Where the accessibility bridge begins to listen
// only after the start was told (a busy machine), the shown windows, the active one and its focus
// are told again then, once.
void announce_when_shown(wxWindow* top_level);

// The keys of a horizontal slider as its users expect them: Up, Right and Page Up raise the value,
// Down, Left and Page Down lower it, Home and End go to the lowest and the highest.
void up_keys_raise_slider(wxSlider* slider);

}  // namespace platform
