#include "platform/accessible.hpp"

#include <wx/dataview.h>
#include <wx/slider.h>
#include <wx/window.h>

#include <cstring>
#include <memory>
#include <vector>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace platform {

namespace {

#ifdef __WXGTK__
void name_widget(GtkWidget* widget, const char* name) {
    if (!widget) return;
    if (AtkObject* accessible = gtk_widget_get_accessible(widget)) atk_object_set_name(accessible, name);
}

// The scale inside `widget`: a slider with value labels is a box holding the scale and the labels.
GtkWidget* scale_in(GtkWidget* widget) {
    if (GTK_IS_SCALE(widget)) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* child = children; child && !found; child = child->next) found = scale_in(GTK_WIDGET(child->data));
    g_list_free(children);
    return found;
}

// Up, Down, Page Up and Page Down of a horizontal scale as the same moves along it: GTK runs them
// backwards there (Up lowers the value).
void move_along(GtkRange* range, GtkScrollType scroll, gpointer) {
    if (gtk_orientable_get_orientation(GTK_ORIENTABLE(range)) != GTK_ORIENTATION_HORIZONTAL) return;
    GtkScrollType along;
    switch (scroll) {
    case GTK_SCROLL_STEP_UP:
        along = GTK_SCROLL_STEP_RIGHT;
        break;
    case GTK_SCROLL_STEP_DOWN:
        along = GTK_SCROLL_STEP_LEFT;
        break;
    case GTK_SCROLL_PAGE_UP:
        along = GTK_SCROLL_PAGE_RIGHT;
        break;
    case GTK_SCROLL_PAGE_DOWN:
        along = GTK_SCROLL_PAGE_LEFT;
        break;
    default:
        return;
    }
    g_signal_stop_emission_by_name(range, "move-slider");
    g_signal_emit_by_name(range, "move-slider", along);
}

// Tells screen readers that the window is showing and visible.
void announce_showing(GtkWidget* window) {
    AtkObject* accessible = gtk_widget_get_accessible(window);
    if (!accessible) return;
    atk_object_notify_state_change(accessible, ATK_STATE_VISIBLE, TRUE);
    atk_object_notify_state_change(accessible, ATK_STATE_SHOWING, TRUE);
}

// Set from each map until the window is next active.
constexpr const char* unannounced = "merivane-showing-unannounced";

void on_map(GtkWidget* window, gpointer) {
    announce_showing(window);
    g_object_set_data(G_OBJECT(window), unannounced, GINT_TO_POINTER(1));
}

void on_active_changed(GObject* window, GParamSpec*, gpointer) {
    if (!gtk_window_is_active(GTK_WINDOW(window)) || !g_object_get_data(window, unannounced)) return;
    g_object_set_data(window, unannounced, nullptr);
    announce_showing(GTK_WIDGET(window));
}

// Runs before the focus moves to another control, so the screen reader hears it first: one that
// missed the announcements above no longer drops the focus move as one in a hidden window.
void on_set_focus(GtkWindow* window, GtkWidget*, gpointer) {
    if (gtk_widget_get_mapped(GTK_WIDGET(window))) announce_showing(GTK_WIDGET(window));
}

// The accessibility bridge hooks the toolkit's accessibility signals only once the registry has
// answered who listens, two round trips after the start. On a busy machine the window is shown,
// activated and focused before that, those signals reach no one, and the screen reader says
// nothing of the start. The bridge's hooking is itself the signal that it listens: what was true
// when it hooked the window and state signals is told again then.
namespace told_late {

using add_listener_fn = guint (*)(GSignalEmissionHook, const gchar*);
add_listener_fn toolkit_add_listener = nullptr;
bool window_signals_hooked = false;
bool state_signals_hooked = false;
bool told = false;

// What the bridge missed: the windows shown, the active one and its focus, when it began to listen.
struct missed {
    std::vector<GtkWidget*> shown;
    GtkWidget* active = nullptr;
    GtkWidget* focus = nullptr;
};

// The windows the toolkit shows that a screen reader reads as windows.
std::vector<GtkWidget*> shown_windows() {
    std::vector<GtkWidget*> shown;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
        auto* window = GTK_WINDOW(item->data);
        if (gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL && gtk_widget_get_mapped(GTK_WIDGET(window))) {
            shown.push_back(GTK_WIDGET(g_object_ref(window)));
        }
    }
    g_list_free(toplevels);
    return shown;
}

void release(GtkWidget* widget) {
    if (widget) g_object_unref(widget);
}

// Tells once more, in the order a start tells it, what was true when the bridge began to listen
// and still is: each window shows, the active window is active, then where its focus is.
gboolean tell(gpointer data) {
    std::unique_ptr<missed> was(static_cast<missed*>(data));
    for (GtkWidget* window : was->shown) {
        if (gtk_widget_get_mapped(window)) announce_showing(window);
    }
    GtkWidget* active = was->active;
    if (active && gtk_widget_get_mapped(active) && gtk_window_is_active(GTK_WINDOW(active))) {
        if (AtkObject* accessible = gtk_widget_get_accessible(active)) {
            g_signal_emit_by_name(accessible, "activate");
            atk_object_notify_state_change(accessible, ATK_STATE_ACTIVE, TRUE);
        }
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(active));
        if (focus && focus == was->focus) {
            // As the toolkit tells a focus that arrives: the focused object (a list's cell) gains
            // the focused state.
            if (AtkObject* accessible = gtk_widget_get_accessible(focus)) {
                g_signal_emit_by_name(accessible, "focus-event", TRUE);
            }
        }
    }
    for (GtkWidget* window : was->shown) release(window);
    release(was->active);
    release(was->focus);
    return G_SOURCE_REMOVE;
}

// Whether `event_type` names `signal` ("window:activate") in any of the forms bridges use: the
// newer "Atk:AtkWindow:activate" and the older "window:activate", in any letter case.
bool names_signal(const gchar* event_type, const char* signal) {
    const std::size_t length = std::strlen(event_type);
    const std::size_t wanted = std::strlen(signal);
    return length >= wanted && g_ascii_strcasecmp(event_type + length - wanted, signal) == 0;
}

// Passes each hooking on to the toolkit; the first time both the window and the state signals are
// hooked, notes what was already true, to be told once the bridge has finished its set-up (its
// hooking runs inside the handling of the registry's answer). A hooking the toolkit refuses (it
// knows no such signal) is no listening: the bridge then hooks the same signal by another name.
guint hook(GSignalEmissionHook listener, const gchar* event_type) {
    const guint id = toolkit_add_listener(listener, event_type);
    if (id == 0 || !event_type) return id;
    if (names_signal(event_type, "window:activate")) window_signals_hooked = true;
    if (names_signal(event_type, "object:state-change")) state_signals_hooked = true;
    if (told || !window_signals_hooked || !state_signals_hooked) return id;
    told = true;
    auto was = std::make_unique<missed>();
    was->shown = shown_windows();
    for (GtkWidget* window : was->shown) {
        if (!gtk_window_is_active(GTK_WINDOW(window))) continue;
        was->active = GTK_WIDGET(g_object_ref(window));
        if (GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window))) was->focus = GTK_WIDGET(g_object_ref(focus));
        break;
    }
    if (was->shown.empty()) return id;
    // Ahead of the toolkit's own events, which the bridge now hears itself.
    g_idle_add_full(G_PRIORITY_HIGH, tell, was.release(), nullptr);
    return id;
}

// Must run before the main loop first runs: the bridge's set-up is only begun at the toolkit's start.
void watch_the_bridge() {
    static bool watching = false;
    if (watching) return;
    watching = true;
    auto* util = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));
    toolkit_add_listener = util->add_global_event_listener;
    if (toolkit_add_listener) util->add_global_event_listener = hook;
}

}  // namespace told_late
#endif

}  // namespace

void name_for_screen_reader([[maybe_unused]] wxWindow* window, [[maybe_unused]] const wxString& name) {
#ifdef __WXGTK__
    // wxGTK keeps the window name to itself; the screen reader reads the ATK name.
    const wxScopedCharBuffer utf8 = name.utf8_str();
    GtkWidget* handle = window->GetHandle();
    name_widget(handle, utf8.data());
    GtkWidget* connect = window->GetConnectWidget();
    if (connect != handle) name_widget(connect, utf8.data());
    if (dynamic_cast<wxSlider*>(window) && handle && GTK_IS_CONTAINER(handle)) {
        // A slider with value labels is a box around the scale; the scale is what is read.
        GList* children = gtk_container_get_children(GTK_CONTAINER(handle));
        for (GList* child = children; child; child = child->next) {
            if (GTK_IS_RANGE(child->data)) name_widget(GTK_WIDGET(child->data), utf8.data());
        }
        g_list_free(children);
    }
    if (auto* list = dynamic_cast<wxDataViewCtrl*>(window)) {
        GtkWidget* tree = list->GtkGetTreeView();
        if (tree != handle && tree != connect) name_widget(tree, utf8.data());
    }
    if (dynamic_cast<wxSlider*>(window)) {
        GtkWidget* scale = scale_in(handle);
        if (scale && scale != handle && scale != connect) name_widget(scale, utf8.data());
    }
#endif
}

void show_keyboard_focus([[maybe_unused]] wxWindow* top_level) {
#ifdef __WXGTK__
    if (GtkWidget* widget = top_level->GetHandle(); widget && GTK_IS_WINDOW(widget)) {
        gtk_window_set_focus_visible(GTK_WINDOW(widget), TRUE);
    }
#endif
}

void announce_when_shown([[maybe_unused]] wxWindow* top_level) {
#ifdef __WXGTK__
    // A screen reader that read the window before it was shown keeps taking it for hidden, and
    // then ignores the focus inside it, unless it is told that the window now shows. GTK tells it
    // nothing, and at start-up the accessibility bridge drops what is sent before it has heard
    // who listens, which under load can be both of the first two tellings: so it is told when the
    // window is mapped, once it is first active, and before each move of the focus. Where the
    // bridge began to listen only after all that, it is all told again then.
    GtkWidget* widget = top_level->GetHandle();
    if (!widget || !GTK_IS_WINDOW(widget)) return;
    told_late::watch_the_bridge();
    g_signal_connect(widget, "map", G_CALLBACK(on_map), nullptr);
    g_signal_connect(widget, "notify::is-active", G_CALLBACK(on_active_changed), nullptr);
    g_signal_connect(widget, "set-focus", G_CALLBACK(on_set_focus), nullptr);
#endif
}

void up_keys_raise_slider([[maybe_unused]] wxSlider* slider) {
#ifdef __WXGTK__
    if (GtkWidget* scale = scale_in(slider->GetHandle())) {
        g_signal_connect(scale, "move-slider", G_CALLBACK(move_along), nullptr);
    }
#endif
}

void set_accessible_name(wxWindow* window, const std::string& name) {
    const wxString text = wxString::FromUTF8(name);
    window->SetName(text);
    name_for_screen_reader(window, text);
}

}  // namespace platform
