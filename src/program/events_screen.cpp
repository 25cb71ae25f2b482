// The Events screen: the views, categories and events lists, and their refills.
#include <mutex>
#include <utility>

#include <wx/stattext.h>

#include "dalvo/ordering.hpp"
#include "persk/fake_event.hpp"
#include "program/events_common.hpp"
#include "program/events_rows.hpp"
#include "program/list_refill.hpp"
#include "program/mywin.hpp"
#include "program/screen_layout.hpp"

namespace rows = program::events_rows;

void Mywin::setup_events() {
    eventspanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
    eventspanel->SetBackgroundColour("white");
    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* first = new wxBoxSizer(wxHORIZONTAL);
    auto* second = new wxBoxSizer(wxHORIZONTAL);

    first->Add(new wxStaticText(eventspanel, wxID_ANY, "Screen Selection."), 0, program::row_flags, program::row_border);
    info4 = make_screen_list(eventspanel, 3);
    first->Add(info4, 1, program::row_flags, program::row_border);

    second->Add(new wxStaticText(eventspanel, wxID_ANY, "views."), 0, program::row_flags, program::row_border);
    views = new platform::report_list(eventspanel, wxID_ANY, 0, "views.");
    views->InsertColumn(0, "views.");
    views->InsertItem(0, program::wx(rows::date_view));
    views->InsertItem(1, program::wx(rows::category_view));
    second->Add(views, 1, program::row_flags, program::row_border);

    labelY = new wxStaticText(eventspanel, wxID_ANY, "Categories.");
    second->Add(labelY, 0, program::row_flags, program::row_border);
    categories = new platform::report_list(eventspanel, wxID_ANY, 0, "categories.");
    categories->InsertColumn(0, "categories.");
    second->Add(categories, 1, program::row_flags, program::row_border);

    // The store is still empty: this names and heads the categories list and leaves it empty.
    change_view(persk::fake_event(rows::date_view));
    categories->Bind(platform::LIST_KEY_DOWN, &Mywin::catpress, this);

    second->Add(new wxStaticText(eventspanel, wxID_ANY, "Events."), 0, program::row_flags, program::row_border);
    events = new platform::report_list(eventspanel, wxID_ANY, 0, "events.");
    events->InsertColumn(0, "events.");
    second->Add(events, 1, program::row_flags, program::row_border);

    categories->Bind(platform::LIST_ROW_SELECTED, [this](platform::list_event& event) {
        // Rows replaced while the groups are refilled pass through here; the regrouping refills
        // the events once it is done.
        if (regrouping_) return;
        program::guarded("fill_events", [&] { fill_events(event); });
    });
    events->Bind(platform::LIST_CONTEXT_MENU, &Mywin::econtext, this);
    events->Bind(platform::LIST_ROW_ACTIVATED, &Mywin::show_event, this);
    events->Bind(platform::LIST_KEY_DOWN, &Mywin::epress, this);
    views->Bind(platform::LIST_ROW_SELECTED, [this](platform::list_event& event) {
        program::guarded("change_view", [&] { change_view(event); });
    });

    auto* new_button = new wxButton(eventspanel, wxID_ANY, "New!");
    new_button->Bind(wxEVT_BUTTON, &Mywin::nes, this);
    first->Add(new_button, 1, program::row_flags, program::row_border);
    auto* exit_button = new wxButton(eventspanel, wxID_ANY, "Exit!");
    bind_exit(exit_button);
    first->Add(exit_button, 1, program::row_flags, program::row_border);

    fill_events();
    // Bound above, so this runs change_view with "Date View." once more.
    views->Focus(0);
    views->Select(0);

    box->Add(first);
    box->Add(second);
    eventspanel->SetSizer(box);
}

std::string Mywin::focused_text(const platform::report_list* list) {
    if (!list) return {};
    const long row = list->GetFocusedItem();
    return row < 0 ? std::string() : program::utf8(list->GetItemText(row));
}

std::string Mywin::focused_view() {
    return focused_text(views);
}

void Mywin::change_view(const std::string& view) {
    dalvo::sort_events();
    if (!categories) return;  // the Events screen, once built, groups the store as it is then
    std::vector<std::string> groups;
    {
        std::lock_guard lock(persk::events_mutex);
        groups = rows::groups(persk::events, view);
    }
    // The same view regrouped (the minute's refresh, a pull) keeps the focused group; another
    // view starts at its first group.
    const bool same_view = categories->GetColumnCount() > 0 && program::utf8(categories->GetColumnHeading(0)) == view;
    if (!same_view) {
        categories->SetName(program::wx(view));
        if (categories->GetColumnCount() == 0) {
            categories->InsertColumn(0, program::wx(view));
        } else {
            categories->SetColumnHeading(0, program::wx(view));
        }
    }
    {
        struct regrouping {
            bool& flag;
            ~regrouping() { flag = false; }
        } during{regrouping_ = true};
        program::refill(*categories, std::move(groups), same_view);
    }
    Refresh();
    fill_events(0);
}

void Mywin::fill_events(int) {
    if (!categories || !events) return;
    const std::string view = focused_view();
    std::vector<std::string> shown;
    // No focused group (no events at all): nothing to list.
    const bool has_group = categories->GetFocusedItem() >= 0;
    const std::string group = has_group ? focused_text(categories) : std::string();
    if (has_group) {
        if (events->GetColumnHeading(0) != "Events.") events->SetColumnHeading(0, "Events.");
        std::lock_guard lock(persk::events_mutex);
        shown = rows::rows_of_group(persk::events, view, group);
    }
    // The same group refilled (the minute's refresh, a pull, a deletion) keeps the focused
    // event; another group starts at its first event.
    const std::string listed = view + "\n" + group;
    const bool same_group = listed == events_listed_;
    events_listed_ = listed;
    program::refill(*events, std::move(shown), same_group);
    Refresh();
}
