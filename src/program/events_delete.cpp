// Deleting events and categories with the Delete key, without a question.
#include <algorithm>
#include <mutex>

#include "dalvo/remove_event.hpp"
#include "persk/fake_event.hpp"
#include "program/events_common.hpp"
#include "program/events_rows.hpp"
#include "program/mywin.hpp"

namespace rows = program::events_rows;

bool Mywin::delete_rows(const std::string& view, const std::string& group, const std::string& row) {
    while (true) {
        // One record at a time, taken under the lock; its cloud copies go without it.
        persk::event_record taken;
        {
            std::lock_guard lock(persk::events_mutex);
            auto& store = persk::events;
            const auto found = std::find_if(store.begin(), store.end(), [&](const persk::event_record& record) {
                return rows::shows_as(record, view, group, row);
            });
            if (found == store.end()) return true;
            taken = std::move(*found);
            store.erase(found);
        }
        try {
            dalvo::remove_event(taken, "google");
            dalvo::remove_event(taken, "microsoft");
        } catch (const std::exception& failure) {
            platform::log::get("events")->debug("deleting the cloud copies of an event: {}", failure.what());
            return false;
        }
    }
}

void Mywin::epress(platform::list_event& event) {
    program::guarded("epress", [&] {
        if (events->GetFocusedItem() < 0) {
            // An empty list uses every key up, but never traps the keyboard: Tab moves on.
            if (event.GetKeyCode() == WXK_TAB) event.Skip();
            return;
        }
        if (event.GetKeyCode() == WXK_DELETE) {
            const std::string row = focused_text(events);
            // Only the focused group's records: the row text alone names no date in the date view
            // and no category in the category view.
            if (!delete_rows(focused_view(), focused_text(categories), row)) return;
            fill_events();
            update_days(0);
        }
        event.Skip();
    });
}

void Mywin::catpress(platform::list_event& event) {
    program::guarded("catpress", [&] {
        const std::string view = focused_view();
        if (categories->GetFocusedItem() < 0 || view == rows::date_view) {
            event.Skip();
            return;
        }
        if (event.GetKeyCode() == WXK_DELETE) {
            const std::string category = focused_text(categories);
            {
                std::lock_guard lock(persk::events_mutex);
                for (persk::event_record& record : persk::events) {
                    if (record.category == category) record.category = "Uncategorised.";
                }
            }
            {
                std::lock_guard lock(persk::state_mutex);
                auto& names = persk::categories;
                const auto found = std::find(names.begin(), names.end(), category);
                if (found != names.end()) names.erase(found);
            }
            fill_events();
            change_view(persk::fake_event(rows::category_view));
            update_days(0);
        }
        event.Skip();
    });
}
