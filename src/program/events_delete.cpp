// Deleting events and categories with the Delete key, without a question.
#include <algorithm>
#include <mutex>

#include "dalvo/remove_event.hpp"
#include "persk/fake_event.hpp"
#include "program/events_common.hpp"
#include "program/events_rows.hpp"
#include "program/mywin.hpp"

namespace rows = program::events_rows;

namespace {

// The services whose copies could not be deleted, for the message.
std::string services_of(const dalvo::copies_left& left) {
    if (left.google_failed && left.outlook_failed) return "Google Calendar and Outlook";
    return left.google_failed ? "Google Calendar" : "Outlook";
}

}  // namespace

bool Mywin::delete_rows(const std::string& view, const std::string& group, const std::string& row) {
    // The records are copied out under the lock; their cloud copies go without it, and each
    // record is then found again by equality.
    std::vector<persk::event_record> matching;
    {
        std::lock_guard lock(persk::events_mutex);
        for (const persk::event_record& record : persk::events)
            if (rows::shows_as(record, view, group, row)) matching.push_back(record);
    }
    for (const persk::event_record& record : matching) {
        const dalvo::copies_left left = dalvo::remove_copies(record);
        {
            std::lock_guard lock(persk::events_mutex);
            auto& store = persk::events;
            const auto found = std::find(store.begin(), store.end(), record);
            if (found != store.end()) {
                if (left.complete()) {
                    store.erase(found);
                } else {
                    // Kept, linked to the copies still there, so that deleting again retries them.
                    *found = left.record;
                }
            }
        }
        if (!left.complete()) {
            program::say("I could not delete this event from " + services_of(left) +
                             ", so it stays here. Deleting it again tries again.",
                         "Oops.");
            return false;
        }
    }
    return true;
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
            const bool all_deleted = delete_rows(focused_view(), focused_text(categories), row);
            // The lists show what was deleted before a failure, too.
            fill_events();
            update_days(0);
            if (!all_deleted) return;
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
