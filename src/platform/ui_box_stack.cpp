#include "platform/box_stack.hpp"

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#else
#include <wx/msgdlg.h>
#endif

namespace platform {

#ifdef __WXGTK__

namespace {

using clock = std::chrono::steady_clock;

// How far each box is placed from the one under it, in pixels.
constexpr int offset = 40;
// A screen reader's usual pace.
constexpr double characters_a_second = 15.0;

struct open_box {
    GtkWindow* window;
    clock::time_point read_from;  // when it was shown, or brought to the front again
    std::size_t read_characters;
    bool alert;  // one of ours, else a modal box of the toolkit's
};

struct waiting_box {
    std::string title;
    std::string text;
    std::function<void()> closed;
    clock::time_point asked;
};

// What an open alert box keeps until it goes.
struct alert_state {
    std::function<void()> closed;
    bool had_keyboard = false;
};

// The boxes open now, the top one last.
std::vector<open_box>& open_boxes() {
    static std::vector<open_box> boxes;
    return boxes;
}

// The alert boxes not yet shown, the next one first.
std::deque<waiting_box>& waiting_boxes() {
    static std::deque<waiting_box> boxes;
    return boxes;
}

// The timer that opens the next waiting box; 0 when none runs.
guint waiting_timer = 0;

clock::duration reading_time(std::size_t characters) {
    return std::chrono::duration_cast<clock::duration>(
        std::chrono::duration<double>(1.0 + static_cast<double>(characters) / characters_a_second));
}

// Puts `box`, not yet shown, a little off the top box, or in the middle of the screen.
void place(GtkWindow* box) {
    if (open_boxes().empty()) return;
    int x = 0;
    int y = 0;
    gtk_window_get_position(open_boxes().back().window, &x, &y);
    gtk_window_set_position(box, GTK_WIN_POS_NONE);
    gtk_window_move(box, x + offset, y + offset);
}

// Takes `window` out of the open boxes. When it was on top or had the keyboard, the box then on top
// comes to the front and takes the keyboard, and a screen reader reads it again.
void forget(GtkWindow* window, bool had_keyboard) {
    std::vector<open_box>& boxes = open_boxes();
    const auto found =
        std::find_if(boxes.begin(), boxes.end(), [window](const open_box& box) { return box.window == window; });
    if (found == boxes.end()) return;
    const bool was_top = found + 1 == boxes.end();
    boxes.erase(found);
    if ((was_top || had_keyboard) && !boxes.empty()) {
        boxes.back().read_from = clock::now();
        gtk_window_present(boxes.back().window);
    }
}

void open_waiting_boxes();

gboolean on_wait_over(gpointer) {
    waiting_timer = 0;
    open_waiting_boxes();
    return G_SOURCE_REMOVE;
}

void on_response(GtkDialog* dialog, gint, gpointer data) {
    static_cast<alert_state*>(data)->had_keyboard = gtk_window_is_active(GTK_WINDOW(dialog)) == TRUE;
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_destroy(GtkWidget* widget, gpointer data) {
    const std::unique_ptr<alert_state> state(static_cast<alert_state*>(data));
    forget(GTK_WINDOW(widget), state->had_keyboard);
    try {
        if (state->closed) state->closed();
    } catch (...) {
        // An alert that fails after its box has gone takes nothing else down with it.
    }
    open_waiting_boxes();
}

// Takes the keyboard once the box is on screen: where no window manager hands it the keyboard as
// it maps, asking before then does nothing.
gboolean on_mapped(GtkWidget* widget, GdkEvent*, gpointer) {
    gtk_window_present(GTK_WINDOW(widget));
    return FALSE;
}

void open_alert_box(waiting_box next) {
    GtkWidget* made =
        gtk_message_dialog_new(nullptr, GtkDialogFlags(0), GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", next.text.c_str());
    GtkWindow* box = GTK_WINDOW(made);
    gtk_window_set_title(box, next.title.c_str());
    // GTK names a message box after its kind ("Information"); a screen reader should read its
    // title.
    if (AtkObject* accessible = gtk_widget_get_accessible(made)) atk_object_set_name(accessible, next.title.c_str());
    gtk_dialog_set_default_response(GTK_DIALOG(made), GTK_RESPONSE_OK);
    // A group of its own: a modal dialog that opens later takes no keys from it.
    GtkWindowGroup* group = gtk_window_group_new();
    gtk_window_group_add_window(group, box);
    g_object_unref(group);
    place(box);
    auto* state = new alert_state{std::move(next.closed)};
    g_signal_connect(made, "response", G_CALLBACK(on_response), state);
    g_signal_connect(made, "destroy", G_CALLBACK(on_destroy), state);
    g_signal_connect(made, "map-event", G_CALLBACK(on_mapped), nullptr);
    open_boxes().push_back({box, clock::now(), next.title.size() + next.text.size() + 20, true});
    gtk_window_present(box);
}

// Opens the waiting boxes whose time has come, in order, and sets the timer for the next one.
void open_waiting_boxes() {
    if (waiting_timer) g_source_remove(waiting_timer);
    waiting_timer = 0;
    std::deque<waiting_box>& waiting = waiting_boxes();
    while (!waiting.empty()) {
        if (!open_boxes().empty()) {
            const open_box& top = open_boxes().back();
            const clock::time_point due =
                std::min(top.read_from + reading_time(top.read_characters), waiting.front().asked + longest_box_wait);
            const clock::time_point now = clock::now();
            if (due > now) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now);
                waiting_timer = g_timeout_add(static_cast<guint>(left.count()), on_wait_over, nullptr);
                return;
            }
        }
        waiting_box next = std::move(waiting.front());
        waiting.pop_front();
        open_alert_box(std::move(next));
    }
}

guint realize_signal() { return g_signal_lookup("realize", GTK_TYPE_WIDGET); }

}  // namespace

void show_alert_box(const std::string& title, const std::string& text, std::function<void()> closed) {
    waiting_boxes().push_back({title, text, std::move(closed), clock::now()});
    open_waiting_boxes();
}

void close_alert_boxes() {
    if (waiting_timer) g_source_remove(waiting_timer);
    waiting_timer = 0;
    std::deque<waiting_box> waiting;
    waiting.swap(waiting_boxes());
    for (waiting_box& box : waiting) {
        if (box.closed) box.closed();
    }
    std::vector<GtkWindow*> alerts;
    for (const open_box& box : open_boxes()) {
        if (box.alert) alerts.push_back(box.window);
    }
    for (GtkWindow* box : alerts) gtk_widget_destroy(GTK_WIDGET(box));
}

struct stacked_box_access {
    // Meets the first message box made while `waiting` is held: places it before it is mapped,
    // while GTK still takes its own position request, and stops watching.
    static gboolean on_realize(GSignalInvocationHint*, guint count, const GValue* values, gpointer data) {
        auto* waiting = static_cast<stacked_box*>(data);
        if (count < 1 || !G_VALUE_HOLDS_OBJECT(&values[0])) return TRUE;
        auto* made = static_cast<GObject*>(g_value_get_object(&values[0]));
        if (!GTK_IS_MESSAGE_DIALOG(made)) return TRUE;
        GtkWindow* box = GTK_WINDOW(made);
        if (std::any_of(open_boxes().begin(), open_boxes().end(),
                        [box](const open_box& open) { return open.window == box; })) {
            return TRUE;  // an alert box, placed already
        }
        place(box);
        waiting->made_ = waiting->box_ = box;
        g_object_add_weak_pointer(G_OBJECT(box), &waiting->box_);
        open_boxes().push_back({box, clock::now(), waiting->read_characters_, false});
        waiting->hook_ = 0;
        return FALSE;  // the hook goes
    }
};

stacked_box::stacked_box(std::size_t read_characters) : read_characters_(read_characters) {
    hook_ = g_signal_add_emission_hook(realize_signal(), 0, &stacked_box_access::on_realize, this, nullptr);
}

stacked_box::~stacked_box() {
    if (hook_) g_signal_remove_emission_hook(realize_signal(), hook_);
    if (!made_) return;
    if (box_) g_object_remove_weak_pointer(G_OBJECT(box_), &box_);
    forget(static_cast<GtkWindow*>(made_), false);
    open_waiting_boxes();
}

#else

// Elsewhere the toolkit's own modal box: there a box opened over another waits for it.
void show_alert_box(const std::string& title, const std::string& text, std::function<void()> closed) {
    wxMessageDialog(nullptr, wxString::FromUTF8(text), wxString::FromUTF8(title), wxOK | wxICON_INFORMATION)
        .ShowModal();
    if (closed) closed();
}

void close_alert_boxes() {}

stacked_box::stacked_box(std::size_t read_characters) : read_characters_(read_characters) {}
stacked_box::~stacked_box() = default;

#endif

}  // namespace platform
