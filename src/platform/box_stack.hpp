// Message boxes that open over one another, each told apart by a screen reader.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace platform {

// The longest an alert box waits to open after it was asked for, however many boxes come before it.
inline constexpr std::chrono::seconds longest_box_wait{8};

// An alert's box: an information box with one OK button, titled `title`. It is shown without
// waiting for its answer and without a loop of its own: `closed` runs on the toolkit thread once
// the user has answered it (OK, Escape or the window's close button), or when the boxes are closed
// for the exit. Toolkit thread only.
//
// Alert boxes open in the order they are asked for. One asked for while another box is open:
// - waits, on a timer, until a screen reader has had time to read the box under it (the new box
//   takes the keyboard, and a screen reader breaks off the window that loses it), but never longer
//   than `longest_box_wait` from when it was asked for;
// - is placed a little below and right of the box under it: a screen reader takes two windows of
//   one kind, name and place for one and would not announce the new box.
// Answering a box closes it at once, whether or not it is the top one; the box then on top takes
// the keyboard back, so that a screen reader announces it again. A box waiting for the one under it
// opens at once when that one is answered.
void show_alert_box(const std::string& title, const std::string& text, std::function<void()> closed);

// Closes every alert box, open or waiting to open, as if each were answered. For the exit.
void close_alert_boxes();

// Held around the showing of a modal message box, from before it is shown until it is closed; made
// with the number of characters that a screen reader reads of the box (title, text, buttons). The
// box takes its place among the alert boxes: it is placed off the box under it, an alert box asked
// for while it is open waits for it to be read, and when it closes the box under it comes to the
// front again. Toolkit thread only.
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
