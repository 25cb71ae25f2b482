// What filling a list costs, up to its rows being drawn on the screen: the Events screen's views
// list switched to Category View and back with every stored event in one category, the minute's
// refresh of that view, the Calendar's day view opened on a day of up to 99,994 events, and a lone
// list filled and refilled with 1,000 to 100,000 rows, beside wx's own list store
// (wxDataViewListCtrl, on which the list class used to keep its rows: its fill is quadratic). Run
// by hand under a display and a session bus, so that the accessibility bridge is loaded as it is
// for a screen reader's user:
//   xvfb-run -a dbus-run-session -- build/bin/list_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <wx/dataview.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "bench_window.hpp"
#include "persk/fake_event.hpp"
#include "persk/persk.hpp"
#include "platform/ui_list.hpp"
#include "program/list_refill.hpp"
#include "program/text.hpp"
#include "spread_events.hpp"

namespace {

// Draws of the watched lists, counted by GTK's own draw signal.
long draws = 0;

void on_draw(GtkWidget*, cairo_t*, gpointer) {
    ++draws;
}

void watch_draws(wxDataViewCtrl* list) {
    g_signal_connect_after(list->GtkGetTreeView(), "draw", G_CALLBACK(on_draw), nullptr);
}

// Runs the event loop until the toolkit has nothing left to do (GTK measures the rows it has not
// measured yet in idle time, after the draw), or for a few seconds at most.
void drain() {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    wxTheApp->ProcessPendingEvents();
    while (g_main_context_pending(nullptr) && std::chrono::steady_clock::now() < limit) {
        g_main_context_iteration(nullptr, FALSE);
    }
    wxTheApp->Yield(true);
}

// Runs the event loop until a watched list has drawn itself after the step just made, and then
// until the toolkit is idle: the rows are on the screen and the window takes keys again. A step
// that changes nothing on the screen waits out the limit, which no step measured here does.
void until_drawn() {
    const long before = draws;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    wxTheApp->ProcessPendingEvents();
    while (draws == before && std::chrono::steady_clock::now() < limit) {
        wxTheApp->Yield(true);
        if (draws == before) g_main_context_iteration(nullptr, TRUE);
    }
    drain();
}

// Lets the toolkit settle without measuring anything.
void settle() {
    drain();
}

// The real main window on the Events screen, with `count` stored events in one category.
struct events_window {
    explicit events_window(int count) {
        auto events = bench::spread_events(count);
        for (persk::event_record& record : events) record.category = "Work";
        {
            std::lock_guard lock(persk::events_mutex);
            persk::events = std::move(events);
        }
        shown.window->fix_events_work = [] {};  // the events lie ahead in any case
        shown.window->changescreen(persk::fake_event("Events."));
        shown.window->Show();
        watch_draws(shown.window->categories);
        watch_draws(shown.window->events);
        settle();
    }
    ~events_window() {
        std::lock_guard lock(persk::events_mutex);
        persk::events.clear();
    }
    // Chooses a row of the views list as the arrow keys do.
    void choose_view(long row) {
        shown.window->views->Focus(row);
        shown.window->views->Select(row);
    }
    bench::bench_window shown;
};

// Switches the views list from row `from` to row `to`, timed up to the new rows being drawn.
void switch_views(benchmark::State& state, long from, long to) {
    events_window screen(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        screen.choose_view(from);
        settle();
        state.ResumeTiming();
        screen.choose_view(to);
        until_drawn();
    }
    state.counters["groups"] = static_cast<double>(screen.shown.window->categories->GetItemCount());
    state.counters["rows"] = static_cast<double>(screen.shown.window->events->GetItemCount());
}

// Date View to Category View: the groups become one category, the events list goes from one
// day's events to every event.
void switch_to_category_view(benchmark::State& state) {
    switch_views(state, 0, 1);
}

// Category View back to Date View: the groups become the dates, the events one day's.
void switch_to_date_view(benchmark::State& state) {
    switch_views(state, 1, 0);
}

// The minute's refresh of Category View when nothing changed: the rows are built and compared,
// and nothing is drawn.
void refresh_category_view(benchmark::State& state) {
    events_window screen(static_cast<int>(state.range(0)));
    screen.choose_view(1);
    settle();
    for (auto _ : state) {
        screen.shown.window->change_view(persk::fake_event("Category View."));
        settle();
    }
    state.counters["rows"] = static_cast<double>(screen.shown.window->events->GetItemCount());
}

std::vector<std::string> numbered_rows(long count, const std::string& prefix) {
    std::vector<std::string> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (long n = 0; n < count; ++n) rows.push_back(prefix + " row " + std::to_string(n) + "; Never.");
    return rows;
}

// A shown frame holding one list.
template <class List>
struct lone_list {
    lone_list() {
        frame = new wxFrame(nullptr, wxID_ANY, "list bench", wxDefaultPosition, wxSize(800, 600));
        list = new List(frame, wxID_ANY);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(list, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        watch_draws(list);
        settle();
    }
    ~lone_list() {
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    wxFrame* frame;
    List* list;
};

void add_column(platform::report_list& list) {
    list.InsertColumn(0, "Events.");
}

void add_column(wxDataViewListCtrl& list) {
    list.AppendTextColumn("Events.", wxDATAVIEW_CELL_INERT, wxCOL_WIDTH_AUTOSIZE);
}

// Fills a shown list with rows that all differ from the ones it shows (two sets in turn), timed
// up to the new rows being drawn.
template <class List, class Fill>
void fill_in_turn(benchmark::State& state, Fill fill) {
    lone_list<List> shown;
    add_column(*shown.list);
    const auto first = numbered_rows(state.range(0), "First");
    const auto second = numbered_rows(state.range(0), "Second");
    bool flip = false;
    for (auto _ : state) {
        fill(*shown.list, flip ? first : second);
        until_drawn();
        flip = !flip;
    }
}

// Our list refilled as another view or group refills it.
void refill_every_row(benchmark::State& state) {
    fill_in_turn<platform::report_list>(state, [](platform::report_list& list, const std::vector<std::string>& rows) {
        program::refill(list, rows, false);
    });
}

// Our list emptied and filled row by row, as the screens fill their small lists.
void fill_row_by_row(benchmark::State& state) {
    fill_in_turn<platform::report_list>(state, [](platform::report_list& list, const std::vector<std::string>& rows) {
        list.DeleteAllItems();
        for (const std::string& text : rows) list.InsertItem(list.GetItemCount(), program::wx(text));
    });
}

// The baseline: wx's own list store filled row by row, as the list class did before.
void wx_list_store_fill(benchmark::State& state) {
    fill_in_turn<wxDataViewListCtrl>(state, [](wxDataViewListCtrl& list, const std::vector<std::string>& rows) {
        list.DeleteAllItems();
        for (const std::string& text : rows) {
            wxVector<wxVariant> values;
            values.push_back(wxVariant(program::wx(text)));
            list.AppendItem(values);
        }
    });
}

// Our list refilled with one row changed (the minute's refresh after an edit).
void refill_one_row(benchmark::State& state) {
    lone_list<platform::report_list> shown;
    add_column(*shown.list);
    auto rows = numbered_rows(state.range(0), "First");
    program::refill(*shown.list, rows, false);
    settle();
    for (auto _ : state) {
        // The focused row, the first, is the one that changes, so that the change is drawn.
        rows[0] += "!";
        program::refill(*shown.list, rows, true);
        until_drawn();
    }
}

// The real main window on the Calendar screen, with `count` stored events on one day, that day
// chosen in its years, months and days lists.
struct full_day_window {
    explicit full_day_window(int count) {
        std::vector<persk::event_record> events(static_cast<std::size_t>(count));
        for (int n = 0; n < count; ++n) {
            persk::event_record& record = events[static_cast<std::size_t>(n)];
            record.year = 2100;
            record.month = 1;
            record.day = 15;
            record.hour = n % 24;
            record.minute = (n * 7) % 60;
            record.category = "Work";
            record.alarmtype = "None.";
            record.text = "Event " + std::to_string(n);
        }
        {
            std::lock_guard lock(persk::events_mutex);
            persk::events = std::move(events);
        }
        Mywin& w = *shown.window;
        w.fix_events_work = [] {};
        w.changescreen(persk::fake_event("Calendar."));
        w.Show();
        w.changeyear(persk::fake_event("2100"));
        w.months->Focus(0);
        w.months->Select(0);
        w.days->Focus(14);
        w.days->Select(14);
        settle();
    }
    ~full_day_window() {
        std::lock_guard lock(persk::events_mutex);
        persk::events.clear();
    }
    bench::bench_window shown;
};

// Opening the day view of a day that holds `count` events, timed up to its rows being drawn.
void open_day_view(benchmark::State& state) {
    full_day_window screen(static_cast<int>(state.range(0)));
    Mywin& w = *screen.shown.window;
    for (auto _ : state) {
        w.view_events(0);
        watch_draws(w.a);
        until_drawn();
        state.PauseTiming();
        state.counters["rows"] = static_cast<double>(w.a->GetItemCount());
        w.close_day_panel();
        persk::which.reset();
        w.changescreen(persk::fake_event("Calendar."));
        settle();
        state.ResumeTiming();
    }
}

BENCHMARK(switch_to_category_view)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(switch_to_date_view)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(open_day_view)->Arg(1000)->Arg(10000)->Arg(99994)->Unit(benchmark::kMillisecond);
BENCHMARK(refresh_category_view)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(refill_every_row)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(refill_one_row)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(fill_row_by_row)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// 100,000 rows take minutes in wx's store; the two smaller sizes show how it grows.
BENCHMARK(wx_list_store_fill)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_in_toolkit(argc, argv);
}
