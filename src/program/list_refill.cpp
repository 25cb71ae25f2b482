#include "program/list_refill.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "program/text.hpp"

namespace program {

namespace {

// A refill that changes a few rows (the minute's refresh, a deletion) replaces just those, so that
// a screen reader keeps its place; beyond this many, all rows are replaced in one step.
constexpr long rows_replaced_one_by_one = 64;

// Where the focus goes among the new rows.
long place_for(const std::vector<std::string>& rows, long focused, const std::string& focused_text, bool keep_place,
               long start_row) {
    if (rows.empty()) return -1;
    const long last = static_cast<long>(rows.size()) - 1;
    if (!keep_place || focused < 0) return std::clamp(start_row, 0L, last);
    long nearest = -1;
    for (long row = 0; row <= last; ++row) {
        if (rows[static_cast<std::size_t>(row)] != focused_text) continue;
        if (nearest < 0 || std::labs(row - focused) < std::labs(nearest - focused)) nearest = row;
    }
    return nearest >= 0 ? nearest : std::min(focused, last);
}

}  // namespace

bool refill(platform::report_list& list, std::vector<std::string> rows, bool keep_place, long start_row) {
    // The list's own rows: they change below, so everything read from them is read first.
    const std::vector<std::string>& current = list.ItemTexts();
    const long count = static_cast<long>(current.size());
    const long focused = list.GetFocusedItem();
    const bool changed = current != rows;

    if (changed) {
        const std::string focused_text = focused >= 0 && focused < count ? current[static_cast<std::size_t>(focused)] : "";
        const long target = place_for(rows, focused, focused_text, keep_place, start_row);
        const long wanted = static_cast<long>(rows.size());
        // The rows that stay at either end stay untouched (and the focus with them when it is
        // there); those between are replaced.
        long same_start = 0;
        while (same_start < std::min(count, wanted) &&
               current[static_cast<std::size_t>(same_start)] == rows[static_cast<std::size_t>(same_start)]) {
            ++same_start;
        }
        long same_end = 0;
        while (same_end < std::min(count, wanted) - same_start &&
               current[static_cast<std::size_t>(count - 1 - same_end)] ==
                   rows[static_cast<std::size_t>(wanted - 1 - same_end)]) {
            ++same_end;
        }
        const long replaced = std::max(count, wanted) - same_start - same_end;
        if (replaced > rows_replaced_one_by_one) {
            // Another view or group: the rows go in at once.
            list.ReplaceAllItems(std::move(rows));
        } else {
            // A row given new text in place keeps its old text for a screen reader (GTK's
            // accessible cell is not told): it is replaced instead.
            list.Freeze();
            for (long row = count - same_end - 1; row >= same_start; --row) list.DeleteItem(row);
            for (long row = same_start; row < wanted - same_end; ++row) {
                list.InsertItem(row, wx(rows[static_cast<std::size_t>(row)]));
            }
            list.Thaw();
        }
        if (target >= 0 && list.GetFocusedItem() != target) list.Focus(target);
    } else if (!keep_place && count > 0) {
        const long target = std::clamp(start_row, 0L, count - 1);
        if (list.GetFocusedItem() != target) list.Focus(target);
    }

    // The focused row is the one selected row; it is reported unless it was already.
    const long now_focused = list.GetFocusedItem();
    if (now_focused >= 0) list.Select(now_focused);
    // Rows put in or taken out above it move the focused row: it stays in sight.
    if (changed && now_focused >= 0) list.EnsureVisible(now_focused);
    return changed;
}

}  // namespace program
