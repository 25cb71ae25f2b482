#include "platform/box_stack.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace platform {

#ifdef __WXGTK__

namespace {

using clock = std::chrono::steady_clock;

// How far each box is placed from the one under it, in pixels.
constexpr int offset = 40;
// A screen reader's usual pace, and the longest a box waits for the one under it to be read.
constexpr double characters_a_second = 15.0;
constexpr auto longest_wait = std::chrono::seconds(8);

struct open_box {
    GtkWindow* window;
    clock::time_point shown;
    std::size_t read_characters;
};

// The message boxes open now, the top one last.
std::vector<open_box>& open_boxes() {
    static std::vector<open_box> boxes;
    return boxes;
}

guint realize_signal() {
    return g_signal_lookup("realize", GTK_TYPE_WIDGET);
}

// Until the top box has been open long enough to be read, the events go on being handled here:
// the box under it keeps its sound, its keys and the screen reader's attention.
void let_top_box_be_read() {
    if (open_boxes().empty()) return;
    const open_box& top = open_boxes().back();
    const auto reading = std::chrono::duration_cast<clock::duration>(
        std::chrono::duration<double>(1.0 + static_cast<double>(top.read_characters) / characters_a_second));
    const clock::time_point until = top.shown + std::min<clock::duration>(reading, longest_wait);
    if (clock::now() >= until) return;
    bool done = false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now());
    g_timeout_add(
        static_cast<guint>(std::max<long long>(1, left.count())),
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &done);
    while (!done) g_main_context_iteration(nullptr, TRUE);
}

}  // namespace

struct stacked_box_access {
    // Meets the first message box made while `waiting` is held: places it before it is mapped,
    // while GTK still takes its own position request, and stops watching.
    static gboolean on_realize(GSignalInvocationHint*, guint count, const GValue* values, gpointer data) {
        auto* waiting = static_cast<stacked_box*>(data);
        if (count < 1 || !G_VALUE_HOLDS_OBJECT(&values[0])) return TRUE;
        auto* made = static_cast<GObject*>(g_value_get_object(&values[0]));
        if (!GTK_IS_MESSAGE_DIALOG(made)) return TRUE;
        GtkWindow* box = GTK_WINDOW(made);
        std::vector<open_box>& boxes = open_boxes();
        if (!boxes.empty()) {
            int x = 0;
            int y = 0;
            gtk_window_get_position(boxes.back().window, &x, &y);
            gtk_window_set_position(box, GTK_WIN_POS_NONE);
            gtk_window_move(box, x + offset, y + offset);
        }
        waiting->made_ = waiting->box_ = box;
        g_object_add_weak_pointer(G_OBJECT(box), &waiting->box_);
        boxes.push_back({box, clock::now(), waiting->read_characters_});
        waiting->hook_ = 0;
        return FALSE;  // the hook goes
    }
};

stacked_box::stacked_box(std::size_t read_characters) : read_characters_(read_characters) {
    let_top_box_be_read();
    hook_ = g_signal_add_emission_hook(realize_signal(), 0, &stacked_box_access::on_realize, this, nullptr);
}

stacked_box::~stacked_box() {
    if (hook_) g_signal_remove_emission_hook(realize_signal(), hook_);
    if (!made_) return;
    if (box_) g_object_remove_weak_pointer(G_OBJECT(box_), &box_);
    std::vector<open_box>& boxes = open_boxes();
    const bool was_top = !boxes.empty() && boxes.back().window == made_;
    std::erase_if(boxes, [this](const open_box& box) { return box.window == made_; });
    if (was_top && !boxes.empty()) gtk_window_present(boxes.back().window);
}

#else

stacked_box::stacked_box(std::size_t read_characters) : read_characters_(read_characters) {}
stacked_box::~stacked_box() = default;

#endif

}  // namespace platform
