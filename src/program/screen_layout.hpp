// The layout flags the screens share.
#pragma once

#include <wx/sizer.h>

namespace program {

// Items of a screen row: they fill the row's height, with 5 pixels all round. Alignment along a
// horizontal row has no effect with wxEXPAND (and wx refuses the combination), so none is given.
inline const int row_flags = wxEXPAND | wxALL;
inline const int row_border = 5;

}  // namespace program
