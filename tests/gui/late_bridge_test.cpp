// What a screen reader hears of a start when the accessibility bridge begins to listen only after
// the window was shown, made active and given the focus, as on a busy machine where the registry
// answers the bridge late. The test plays the bridge: it hooks the toolkit's accessibility signals
// as the bridge does, and hears what they tell.
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>

#include "gui/support/window_fixture.hpp"
#include "persk/fake_event.hpp"

namespace {

// The real bridge stays unloaded: the test session's registry may hear of another test's listener
// at any moment, and the bridge would then begin to listen before the test does.
const bool bridge_unloaded = setenv("NO_AT_BRIDGE", "1", 1) == 0;

struct told {
    std::string what;
    AtkObject* object;
};

// How a bridge names the window signals it hooks: the newer "Atk:AtkWindow:activate", or the older
// "window:activate", which a bridge tries first and, where the toolkit refuses it, follows with
// the newer name.
enum class names { newer, older };
void PrintTo(names form, std::ostream* out) { *out << (form == names::newer ? "newer" : "older"); }

// Hooks the signals as the bridge does, in its order, and keeps what they tell.
class bridge {
public:
    explicit bridge(names form = names::newer) {
        const auto add = [this](const std::string& type) {
            const guint hook = atk_add_global_event_listener(&bridge::hear, type.c_str());
            if (hook) hooks_.push_back(hook);
            return hook;
        };
        add("Gtk:AtkObject:property-change");
        for (const char* signal : {"create", "activate", "deactivate"}) {
            if (form == names::older && add(std::string("window:") + signal)) continue;
            add(std::string("Atk:AtkWindow:") + signal);
        }
        add("Gtk:AtkObject:state-change");
        add("Gtk:AtkObject:active-descendant-changed");
        heard_ = this;
    }
    ~bridge() {
        heard_ = nullptr;
        for (const guint hook : hooks_) atk_remove_global_event_listener(hook);
    }
    bridge(const bridge&) = delete;
    bridge& operator=(const bridge&) = delete;

    const std::vector<told>& said() const { return said_; }
    int count(const std::string& what, AtkObject* object) const {
        int n = 0;
        for (const told& each : said_) n += each.what == what && each.object == object;
        return n;
    }
    // Where `what` was first told of `object`, or -1.
    int first(const std::string& what, AtkObject* object) const {
        for (std::size_t i = 0; i < said_.size(); ++i) {
            if (said_[i].what == what && said_[i].object == object) return static_cast<int>(i);
        }
        return -1;
    }

private:
    static gboolean hear(GSignalInvocationHint* hint, guint n_values, const GValue* values, gpointer) {
        if (!heard_ || n_values < 1) return TRUE;
        auto* object = ATK_OBJECT(g_value_get_object(&values[0]));
        const std::string signal = g_signal_name(hint->signal_id);
        if (signal == "state-change" && n_values >= 3) {
            if (g_value_get_boolean(&values[2])) heard_->said_.push_back({g_value_get_string(&values[1]), object});
        } else if (signal == "activate") {
            heard_->said_.push_back({"activate", object});
        }
        return TRUE;
    }

    static inline bridge* heard_ = nullptr;
    std::vector<guint> hooks_;
    std::vector<told> said_;
};

// The accessible that is focused when `widget` has the focus: the widget's own, or for a list the
// focused row's cell inside it.
bool within(AtkObject* object, GtkWidget* widget) {
    AtkObject* own = gtk_widget_get_accessible(widget);
    for (AtkObject* at = object; at; at = atk_object_get_parent(at)) {
        if (at == own) return true;
    }
    return false;
}

struct late_bridge : gui_test::window_fixture {
    void show_main_screen() {
        window->changescreen(persk::fake_event("Main Screen."));
        window->Raise();
        ASSERT_TRUE(gui_test::pump_until([&] { return window->IsActive() && focus_widget(); }));
    }
    AtkObject* frame() const { return gtk_widget_get_accessible(window->GetHandle()); }
    GtkWidget* focus_widget() const { return gtk_window_get_focus(GTK_WINDOW(window->GetHandle())); }
};

// Each form in a process of its own: what was missed is told once per process.
struct late_bridge_named : late_bridge, ::testing::WithParamInterface<names> {};

TEST_P(late_bridge_named, a_start_told_before_the_bridge_listened_is_told_once_more_when_it_begins_to) {
    ASSERT_TRUE(bridge_unloaded);
    show_main_screen();
    GtkWidget* focus = focus_widget();
    auto bridge_at_start = std::make_unique<bridge>(GetParam());
    bridge& late = *bridge_at_start;
    ASSERT_TRUE(gui_test::pump_until([&] {
        for (const told& each : late.said()) {
            if (each.what == "focused" && within(each.object, focus)) return true;
        }
        return false;
    })) << "the focus is not told again";
    // In the order a start tells it: the window shows, is activated and active, then the focus.
    const int showing = late.first("showing", frame());
    const int activated = late.first("activate", frame());
    const int active = late.first("active", frame());
    int focused = -1;
    for (std::size_t i = 0; i < late.said().size() && focused < 0; ++i) {
        if (late.said()[i].what == "focused" && within(late.said()[i].object, focus)) focused = static_cast<int>(i);
    }
    EXPECT_GE(showing, 0);
    EXPECT_GT(activated, showing);
    EXPECT_GT(active, activated);
    EXPECT_GT(focused, active);
    EXPECT_EQ(late.count("activate", frame()), 1);
    EXPECT_EQ(focus_widget(), focus);

    // Told once only: a bridge that stops and begins to listen again (its screen reader restarted)
    // hears nothing told again.
    bridge_at_start.reset();
    bridge again(GetParam());
    gui_test::pump();
    EXPECT_EQ(again.count("activate", frame()), 0);
}

INSTANTIATE_TEST_SUITE_P(by_name, late_bridge_named, ::testing::Values(names::newer, names::older),
                         [](const ::testing::TestParamInfo<names>& info) {
                             return info.param == names::newer ? std::string("newer") : std::string("older");
                         });

TEST_F(late_bridge, a_bridge_listening_before_the_window_shows_hears_each_telling_once) {
    ASSERT_TRUE(bridge_unloaded);
    bridge early;
    gui_test::pump();
    EXPECT_TRUE(early.said().empty());
    show_main_screen();
    GtkWidget* focus = focus_widget();
    ASSERT_TRUE(gui_test::pump_until([&] { return early.count("activate", frame()) > 0; }));
    const auto focused_on_list = [&] {
        int n = 0;
        for (const told& each : early.said()) n += each.what == "focused" && each.object == gtk_widget_get_accessible(focus);
        return n;
    };
    ASSERT_TRUE(gui_test::pump_until([&] { return focused_on_list() > 0; }));
    gui_test::pump();
    EXPECT_EQ(early.count("activate", frame()), 1);
}

}  // namespace
