// Message boxes that open over one another, each told apart by a screen reader.
#pragma once

#include <cstddef>

namespace platform {

// Held around the showing of a message box, from before it is shown until it is closed; made
// with the number of characters that a screen reader reads of the box (title, text, buttons).
// A box that comes while another is open:
// - waits until the screen reader has had time to read the box under it: the new box takes the
//   keyboard, and a screen reader breaks off the window that loses it;
// - is placed a little below and right of the box under it: a screen reader takes two windows
//   of one kind, name and place for one and would not announce the new box.
// When the box closes, the box under it comes to the front again and takes the keyboard, so that
// the screen reader announces it. Toolkit thread only.
class stacked_box {
public:
    explicit stacked_box(std::size_t read_characters);
    ~stacked_box();
    stacked_box(const stacked_box&) = delete;
    stacked_box& operator=(const stacked_box&) = delete;

private:
    std::size_t read_characters_;
    unsigned long hook_ = 0;
    void* made_ = nullptr;  // the box once it is made; only compared, never used
    void* box_ = nullptr;   // the same while it exists
    friend struct stacked_box_access;
};

}  // namespace platform
