// Accessible names that screen readers read.
#pragma once

#include <string>

class wxWindow;

namespace platform {

// Sets the window's name and the name the screen reader reads (on GTK, the ATK name of its
// widget and of its connect widget; for our list class, of its tree view as well).
void set_accessible_name(wxWindow* window, const std::string& name);

}  // namespace platform
