// How big a list is laid out. A list made with the default size takes the room its rows need, as
// a native list view does: its column whole and many rows, each up to the list's share of the
// window, so that the screens' rows of lists fill the window instead of showing the first letters
// of each row. The screens' sizers stay as they are: in a row, every item of proportion 1 is as
// wide as the widest, so a list's share of the width is the room the items without proportion
// leave, split by proportion; the rows that hold lists share the height the others leave.
#include "platform/ui_list.hpp"

#include <algorithm>
#include <numeric>
#include <vector>

#include <wx/sizer.h>
#include <wx/toplevel.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace platform {

namespace {

int least_depth = 0;

// Rows a list shows at the least, and beyond which its share of the window alone sets its height.
constexpr long least_rows = 5;
constexpr long most_rows = 1000;
// A list no wider than this is shown as wide as its column.
constexpr int narrow_width = 120;

int border_across(const wxSizerItem& item, bool horizontal) {
    const int flags = item.GetFlag();
    const int sides = horizontal ? ((flags & wxLEFT) ? 1 : 0) + ((flags & wxRIGHT) ? 1 : 0)
                                 : ((flags & wxTOP) ? 1 : 0) + ((flags & wxBOTTOM) ? 1 : 0);
    return sides * item.GetBorder();
}

report_list* list_of(const wxSizerItem& item) {
    return item.IsWindow() ? dynamic_cast<report_list*>(item.GetWindow()) : nullptr;
}

bool holds_list(const wxSizer& sizer) {
    for (const wxSizerItem* item : sizer.GetChildren()) {
        if (list_of(*item) || (item->IsSizer() && holds_list(*item->GetSizer()))) return true;
    }
    return false;
}

// An item's least size with its border. A list's, or that of a sizer holding one, is the one the
// last layout found: asking again would share the window out once more from inside the sharing.
wxSize least_with_border(wxSizerItem& item) {
    wxSize least;
    if (item.IsWindow() && !list_of(item)) {
        least = item.GetWindow()->GetEffectiveMinSize();
    } else if (item.IsSizer() && !holds_list(*item.GetSizer())) {
        least = item.GetSizer()->GetMinSize();
    } else {
        return item.GetMinSizeWithBorder();
    }
    return least + wxSize(border_across(item, true), border_across(item, false));
}

bool is_row(const wxSizer* sizer, int orientation) {
    const auto* box = dynamic_cast<const wxBoxSizer*>(sizer);
    return box && box->GetOrientation() == orientation;
}

// The sizer among `sizer` and those within it that holds `wanted` directly, and the item there.
wxSizerItem* item_holding(wxSizer* sizer, const wxSizer* wanted, wxSizer*& holder) {
    if (!sizer) return nullptr;
    for (wxSizerItem* item : sizer->GetChildren()) {
        if (!item->IsSizer()) continue;
        if (item->GetSizer() == wanted) {
            holder = sizer;
            return item;
        }
        if (wxSizerItem* found = item_holding(item->GetSizer(), wanted, holder)) return found;
    }
    return nullptr;
}

// Shares `room` out among those who want `wants`: each takes what it wants up to an even share
// of what those before it left.
std::vector<int> share_out(int room, const std::vector<int>& wants) {
    std::vector<std::size_t> order(wants.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return wants[a] < wants[b]; });
    std::vector<int> given(wants.size(), 0);
    int left = std::max(room, 0);
    for (std::size_t k = 0; k < order.size(); ++k) {
        const int even = left / static_cast<int>(order.size() - k);
        given[order[k]] = std::min(wants[order[k]], even);
        left -= given[order[k]];
    }
    return given;
}

}  // namespace

report_list::least_sizes::least_sizes() {
    ++least_depth;
}

report_list::least_sizes::~least_sizes() {
    --least_depth;
}

wxSize report_list::frame_size() const {
#ifdef __WXGTK__
    GtkWidget* frame = const_cast<report_list*>(this)->GetHandle();
    if (!GTK_IS_SCROLLED_WINDOW(frame) || gtk_scrolled_window_get_shadow_type(GTK_SCROLLED_WINDOW(frame)) == GTK_SHADOW_NONE)
        return {0, 0};
    GtkStyleContext* style = gtk_widget_get_style_context(frame);
    GtkBorder border{};
    GtkBorder padding{};
    gtk_style_context_get_border(style, gtk_style_context_get_state(style), &border);
    gtk_style_context_get_padding(style, gtk_style_context_get_state(style), &padding);
    return {border.left + border.right + padding.left + padding.right,
            border.top + border.bottom + padding.top + padding.bottom};
#else
    return GetSize() - GetClientSize();
#endif
}

wxSize report_list::scroll_bar_size() const {
#ifdef __WXGTK__
    GtkWidget* frame = const_cast<report_list*>(this)->GetHandle();
    if (!GTK_IS_SCROLLED_WINDOW(frame)) return {0, 0};
    auto* scrolled = GTK_SCROLLED_WINDOW(frame);
    // Overlaid scroll bars take no room of their own.
    if (gtk_scrolled_window_get_overlay_scrolling(scrolled)) return {0, 0};
    int across = 0;
    int down = 0;
    if (GtkWidget* bar = gtk_scrolled_window_get_vscrollbar(scrolled)) gtk_widget_get_preferred_width(bar, nullptr, &across);
    if (GtkWidget* bar = gtk_scrolled_window_get_hscrollbar(scrolled)) gtk_widget_get_preferred_height(bar, nullptr, &down);
    return {across, down};
#else
    return {wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this), wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this)};
#endif
}

int report_list::row_height() const {
#ifdef __WXGTK__
    GtkTreeView* tree = GTK_TREE_VIEW(const_cast<report_list*>(this)->GtkGetTreeView());
    if (row_height_ > 0) return row_height_;
    // A line of text in the cell's padding, and the space between rows: what GTK gives the first
    // row and with it every row. (What GTK tells of a row before it has measured one is not that.)
    int text = 0;
    if (GetColumnCount() > 0 && GetColumn(0)->GetRenderer()) {
        auto* cell = GTK_CELL_RENDERER(GetColumn(0)->GetRenderer()->GetGtkHandle());
        gchar* had = nullptr;
        g_object_get(cell, "text", &had, nullptr);
        g_object_set(cell, "text", "Ag", nullptr);
        gtk_cell_renderer_get_preferred_height(cell, GTK_WIDGET(tree), nullptr, &text);
        g_object_set(cell, "text", had, nullptr);
        g_free(had);
    }
    int separator = 0;
    gtk_widget_style_get(GTK_WIDGET(tree), "vertical-separator", &separator, nullptr);
    return row_height_ = std::max(text, GetCharHeight() + 4) + separator;
#else
    return GetCharHeight() + FromDIP(6);
#endif
}

int report_list::heading_height() const {
    if (GetColumnCount() == 0) return 0;
#ifdef __WXGTK__
    GtkTreeView* tree = GTK_TREE_VIEW(const_cast<report_list*>(this)->GtkGetTreeView());
    if (!gtk_tree_view_get_headers_visible(tree)) return 0;
    GtkWidget* heading = gtk_tree_view_column_get_button(GTK_TREE_VIEW_COLUMN(GetColumn(0)->GetGtkHandle()));
    int height = 0;
    if (heading) gtk_widget_get_preferred_height(heading, nullptr, &height);
    return height;
#else
    return GetCharHeight() + FromDIP(8);
#endif
}

wxSize report_list::wanted_size() const {
    if (width_stale_) const_cast<report_list*>(this)->fit_column_width();
    const int column = column_width_ > 0 ? column_width_ : FromDIP(narrow_width);
    const long rows = std::clamp(GetItemCount(), least_rows, most_rows);
    const wxSize frame = frame_size();
    const wxSize now(column + frame.x + scroll_bar_size().x,
                     heading_height() + static_cast<int>(rows) * row_height() + frame.y);
    wanted_.IncTo(now);
    return wanted_;
}

wxSize report_list::least_size() const {
    const wxSize wanted = wanted_size();
    return {std::min(wanted.x, FromDIP(narrow_width)),
            heading_height() + static_cast<int>(least_rows) * row_height() + frame_size().y};
}

wxSize report_list::room_in_window() const {
    const wxSize unlimited(wanted_.x, wanted_.y);
    wxSizer* row = GetContainingSizer();
    const wxWindow* top = wxGetTopLevelParent(const_cast<report_list*>(this));
    if (!row || !top || !GetParent()) return unlimited;
    wxSizerItem* own = row->GetItem(const_cast<report_list*>(this));
    if (!own) return unlimited;
    const wxSize window = top->GetClientSize();
    wxSize room(window.x - border_across(*own, true), window.y - border_across(*own, false));

    // The row in its column, the panel's vertical sizer; a list standing in the column is a row
    // of its own.
    wxSizer* column = nullptr;
    wxSizerItem* row_item = item_holding(GetParent()->GetSizer(), row, column);
    if (!is_row(row, wxHORIZONTAL)) {
        column = row;
        row_item = own;
    } else {
        const int row_border = row_item ? border_across(*row_item, true) : 0;
        // The items without proportion take their least width; those with one share the rest.
        int fixed = row_border;
        int proportions = 0;
        for (wxSizerItem* item : row->GetChildren()) {
            if (!item->IsShown()) continue;
            if (item->GetProportion() > 0) {
                proportions += item->GetProportion();
            } else {
                fixed += least_with_border(*item).x;
            }
        }
        if (proportions > 0 && own->GetProportion() > 0) {
            room.x = (window.x - fixed) * own->GetProportion() / proportions - border_across(*own, true);
        } else {
            room.x = window.x - fixed - border_across(*own, true);
        }
    }
    if (!column || !row_item || !is_row(column, wxVERTICAL)) return room;

    // The rows holding lists share the height the other rows leave.
    int fixed = 0;
    std::vector<int> wants;
    std::size_t own_row = 0;
    for (wxSizerItem* item : column->GetChildren()) {
        if (!item->IsShown()) continue;
        const bool lists = list_of(*item) || (item->IsSizer() && holds_list(*item->GetSizer()));
        if (!lists) {
            fixed += least_with_border(*item).y;
            continue;
        }
        if (item == row_item) own_row = wants.size();
        int want = 0;
        if (report_list* list = list_of(*item)) {
            want = list->wanted_size().y + border_across(*item, false);
        } else {
            for (wxSizerItem* each : item->GetSizer()->GetChildren()) {
                if (!each->IsShown()) continue;
                report_list* list = list_of(*each);
                want = std::max(want, list ? list->wanted_size().y + border_across(*each, false)
                                           : least_with_border(*each).y);
            }
            want += border_across(*item, false);
        }
        wants.push_back(want);
    }
    if (wants.empty()) return room;
    const std::vector<int> shares = share_out(window.y - fixed, wants);
    room.y = shares[own_row] - border_across(*own, false) - (row_item == own ? 0 : border_across(*row_item, false));
    return room;
}

wxSize report_list::DoGetBestSize() const {
    const wxSize wanted = wanted_size();
    laid_out_for_ = wanted;
    const wxSize least = least_size();
    if (least_depth > 0) return least;
    const wxSize room = room_in_window();
    wxSize size(std::max(least.x, std::min(wanted.x, room.x)), 0);
    // Rows cut short at the side take a scroll bar below them.
    const int below = size.x < wanted.x ? scroll_bar_size().y : 0;
    size.y = std::max(least.y + below, std::min(wanted.y + below, room.y));
    return size;
}

void report_list::grow_to_rows() {
    if (!IsShownOnScreen() || !GetContainingSizer() || !GetParent()) return;
    if (wanted_size() == laid_out_for_) return;
    laid_out_for_ = wanted_;
    InvalidateBestSize();
    GetParent()->Layout();
}

}  // namespace platform
