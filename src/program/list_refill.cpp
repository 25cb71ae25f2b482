#include "program/list_refill.hpp"

#include <algorithm>
#include <cstdlib>

#include "program/text.hpp"

namespace program {

namespace {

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

bool refill(platform::report_list& list, const std::vector<std::string>& rows, bool keep_place, long start_row) {
    const long count = list.GetItemCount();
    std::vector<std::string> current;
    current.reserve(static_cast<std::size_t>(count));
    for (long row = 0; row < count; ++row) current.push_back(utf8(list.GetItemText(row)));
    const long focused = list.GetFocusedItem();
    const bool changed = current != rows;

    if (changed) {
        const std::string focused_text = focused >= 0 && focused < count ? current[static_cast<std::size_t>(focused)] : "";
        const long target = place_for(rows, focused, focused_text, keep_place, start_row);
        list.Freeze();
        const long wanted = static_cast<long>(rows.size());
        for (long row = count - 1; row >= wanted; --row) list.DeleteItem(row);
        for (long row = 0; row < std::min(count, wanted); ++row) {
            const std::string& text = rows[static_cast<std::size_t>(row)];
            if (current[static_cast<std::size_t>(row)] == text) continue;
            // A row given new text in place keeps its old text for a screen reader (GTK's
            // accessible cell is not told): it is replaced instead.
            list.DeleteItem(row);
            list.InsertItem(row, wx(text));
        }
        for (long row = count; row < wanted; ++row) list.InsertItem(row, wx(rows[static_cast<std::size_t>(row)]));
        list.Thaw();
        if (target >= 0 && list.GetFocusedItem() != target) list.Focus(target);
    } else if (!keep_place && !rows.empty()) {
        const long target = std::clamp(start_row, 0L, static_cast<long>(rows.size()) - 1);
        if (list.GetFocusedItem() != target) list.Focus(target);
    }

    // The focused row is the one selected row; it is reported unless it was already.
    const long now_focused = list.GetFocusedItem();
    if (now_focused >= 0) list.Select(now_focused);
    return changed;
}

}  // namespace program
