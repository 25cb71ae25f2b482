#include "platform/ui_list.hpp"

#include <algorithm>

#include <wx/listbase.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#include "platform/accessible.hpp"

namespace platform {

wxDEFINE_EVENT(LIST_ROW_SELECTED, list_event);
wxDEFINE_EVENT(LIST_ROW_ACTIVATED, list_event);
wxDEFINE_EVENT(LIST_KEY_DOWN, list_event);
wxDEFINE_EVENT(LIST_CONTEXT_MENU, list_event);

report_list::report_list(wxWindow* parent, wxWindowID id, long style, const wxString& name)
    : wxDataViewListCtrl(parent, id, wxDefaultPosition, wxDefaultSize,
                         (style & wxLC_SINGLE_SEL) ? wxDV_SINGLE : wxDV_MULTIPLE) {
    SetName(name);
    // Room for a few rows: squeezed below its scroll bars GTK cannot lay the list out.
    SetMinSize(FromDIP(wxSize(120, 100)));
    Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, &report_list::on_selection_changed, this);
    Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &report_list::on_activated, this);
    Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, &report_list::on_item_context_menu, this);
    Bind(wxEVT_KEY_DOWN, &report_list::on_key_down, this);
    Bind(wxEVT_SET_FOCUS, &report_list::on_focus, this);
}

void report_list::on_focus(wxFocusEvent& event) {
    event.Skip();
#ifdef __WXGTK__
    // With the focus in the list, its cursor is put on the row's cell, not only on the row, so the
    // screen reader is told which row has the focus before any arrow key has been pressed.
    if (GetColumnCount() == 0) return;
    GtkTreeView* tree = GTK_TREE_VIEW(GtkGetTreeView());
    GtkTreePath* path = nullptr;
    GtkTreeViewColumn* column = nullptr;
    gtk_tree_view_get_cursor(tree, &path, &column);
    if (path && !column) {
        wxDataViewColumn* first = GetColumn(0);
        column = GTK_TREE_VIEW_COLUMN(first->GetGtkHandle());
        wxDataViewItemArray before;
        GetSelections(before);
        gtk_tree_view_set_cursor(tree, path, column, FALSE);
        SetSelections(before);
        // The cell inside the column takes the focus too; else the first arrow key only moves
        // the focus onto the cell instead of to the next row.
        GtkCellArea* area = gtk_cell_layout_get_area(GTK_CELL_LAYOUT(column));
        if (area && first->GetRenderer()) {
            gtk_cell_area_set_focus_cell(area, GTK_CELL_RENDERER(first->GetRenderer()->GetGtkHandle()));
        }
    }
    if (path) gtk_tree_path_free(path);
#endif
}

void report_list::OnInternalIdle() {
    wxDataViewListCtrl::OnInternalIdle();
#ifdef __WXGTK__
    // The headings are only read, never a stop of Tab or Shift+Tab. wx makes a heading clickable
    // once the list is on screen, and GTK lets a clickable heading take the focus: it is refused
    // here, after wx and after any change of the heading.
    for (unsigned col = 0; col < GetColumnCount(); ++col) {
        GtkTreeViewColumn* column = GTK_TREE_VIEW_COLUMN(GetColumn(col)->GetGtkHandle());
        GtkWidget* heading = column ? gtk_tree_view_column_get_button(column) : nullptr;
        if (heading && gtk_widget_get_can_focus(heading)) gtk_widget_set_can_focus(heading, FALSE);
    }
#endif
}

void report_list::SetName(const wxString& name) {
    wxDataViewListCtrl::SetName(name);
    name_for_screen_reader(this, name);
}

long report_list::InsertColumn(long, const wxString& heading) {
    AppendTextColumn(heading, wxDATAVIEW_CELL_INERT, wxCOL_WIDTH_AUTOSIZE);
    return static_cast<long>(GetColumnCount()) - 1;
}

bool report_list::DeleteAllColumns() {
    return ClearColumns();
}

void report_list::SetColumnHeading(long col, const wxString& heading) {
    if (col < 0 || col >= static_cast<long>(GetColumnCount())) return;
    GetColumn(static_cast<unsigned>(col))->SetTitle(heading);
}

wxString report_list::GetColumnHeading(long col) const {
    if (col < 0 || col >= static_cast<long>(GetColumnCount())) return {};
    return GetColumn(static_cast<unsigned>(col))->GetTitle();
}

long report_list::InsertItem(long index, const wxString& text) {
    if (GetColumnCount() == 0) InsertColumn(0, wxString());
    const long count = GetItemCount();
    index = std::clamp(index, 0L, count);
    wxVector<wxVariant> values;
    values.push_back(wxVariant(text));
    for (unsigned extra = 1; extra < GetColumnCount(); ++extra) values.push_back(wxVariant(wxString()));
    known_selected_.resize(static_cast<size_t>(count), false);
    known_selected_.insert(known_selected_.begin() + index, false);
    wxDataViewListCtrl::InsertItem(static_cast<unsigned>(index), values);
    return index;
}

bool report_list::DeleteItem(long index) {
    if (index < 0 || index >= GetItemCount()) return false;
    if (index < static_cast<long>(known_selected_.size())) known_selected_.erase(known_selected_.begin() + index);
    wxDataViewListCtrl::DeleteItem(static_cast<unsigned>(index));
    return true;
}

bool report_list::DeleteAllItems() {
    known_selected_.clear();
    wxDataViewListCtrl::DeleteAllItems();
    return true;
}

bool report_list::ClearAll() {
    DeleteAllItems();
    return DeleteAllColumns();
}

long report_list::GetItemCount() const {
    return static_cast<long>(wxDataViewListCtrl::GetItemCount());
}

wxString report_list::GetItemText(long index, int col) const {
    if (index < 0 || index >= GetItemCount() || col < 0 || col >= static_cast<int>(GetColumnCount())) return {};
    return GetTextValue(static_cast<unsigned>(index), static_cast<unsigned>(col));
}

void report_list::SetItemText(long index, const wxString& text) {
    if (index < 0 || index >= GetItemCount()) return;
    SetTextValue(text, static_cast<unsigned>(index), 0);
}

long report_list::FindItem(long start, const wxString& text) const {
    for (long row = std::max(start, 0L); row < GetItemCount(); ++row) {
        if (GetItemText(row) == text) return row;
    }
    return -1;
}

long report_list::GetFocusedItem() const {
    const wxDataViewItem item = GetCurrentItem();
    return item.IsOk() ? ItemToRow(item) : -1;
}

void report_list::Focus(long index) {
    if (index < 0 || index >= GetItemCount()) return;
    // Moving the GTK cursor also selects the row; the selection is put back as it was.
    wxDataViewItemArray before;
    GetSelections(before);
    move_cursor(index);
    wxDataViewItemArray after;
    GetSelections(after);
    if (after.size() != before.size() || !std::equal(after.begin(), after.end(), before.begin())) {
        SetSelections(before);
    }
    EnsureVisible(index);
}

void report_list::move_cursor(long index) {
    SetCurrentItem(RowToItem(static_cast<int>(index)));
}

void report_list::EnsureVisible(long index) {
    if (index < 0 || index >= GetItemCount()) return;
    wxDataViewListCtrl::EnsureVisible(RowToItem(static_cast<int>(index)));
}

void report_list::Select(long index, bool on) {
    if (index < 0 || index >= GetItemCount()) return;
    const wxDataViewItem item = RowToItem(static_cast<int>(index));
    if (on) {
        SetSelections(wxDataViewItemArray(1, item));
        report_new_selections();
    } else {
        wxDataViewListCtrl::Unselect(item);
        if (index < static_cast<long>(known_selected_.size())) known_selected_[index] = false;
    }
}

bool report_list::IsSelected(long index) const {
    if (index < 0 || index >= GetItemCount()) return false;
    return IsRowSelected(static_cast<unsigned>(index));
}

long report_list::GetFirstSelected() const {
    return GetNextSelected(-1);
}

long report_list::GetNextSelected(long after) const {
    for (long row = after + 1; row < GetItemCount(); ++row) {
        if (IsSelected(row)) return row;
    }
    return -1;
}

int report_list::GetSelectedItemCount() const {
    return GetSelectedItemsCount();
}

void report_list::report_new_selections() {
    const long count = GetItemCount();
    std::vector<bool> now(static_cast<size_t>(count), false);
    wxDataViewItemArray selected;
    GetSelections(selected);
    if (selected.size() > 1) {
        // The keyboard, the mouse or a screen reader added to the selection: the row added stays
        // selected alone (the focused one, when several were added).
        wxDataViewItemArray added;
        for (const wxDataViewItem& item : selected) {
            const int row = ItemToRow(item);
            if (row >= 0 && (row >= static_cast<int>(known_selected_.size()) || !known_selected_[row])) {
                added.push_back(item);
            }
        }
        const wxDataViewItemArray& among = added.empty() ? selected : added;
        const wxDataViewItem focused = GetCurrentItem();
        const bool focused_among = std::find(among.begin(), among.end(), focused) != among.end();
        selected = wxDataViewItemArray(1, focused_among ? focused : among.back());
        SetSelections(selected);
    }
    for (const wxDataViewItem& item : selected) {
        const int row = ItemToRow(item);
        if (row >= 0 && row < count) now[static_cast<size_t>(row)] = true;
    }
    known_selected_.resize(static_cast<size_t>(count), false);
    std::vector<long> fresh;
    for (long row = 0; row < count; ++row) {
        if (now[static_cast<size_t>(row)] && !known_selected_[static_cast<size_t>(row)]) fresh.push_back(row);
    }
    known_selected_ = std::move(now);
    // A handler may refill this very list; rows that are gone or no longer selected are not reported.
    for (long row : fresh) {
        if (row < GetItemCount() && IsSelected(row)) raise(LIST_ROW_SELECTED, row);
    }
}

void report_list::raise(wxEventType type, long index, int key_code, int modifiers) {
    list_event event(type, GetId());
    event.SetEventObject(this);
    event.SetIndex(index);
    event.SetText(GetItemText(index));
    event.SetKey(key_code, modifiers);
    // Our events stay with the list's own handlers, as wxListCtrl's do in practice.
    event.StopPropagation();
    GetEventHandler()->ProcessEvent(event);
}

void report_list::on_selection_changed(wxDataViewEvent&) {
    report_new_selections();
}

void report_list::on_activated(wxDataViewEvent& event) {
    const int row = event.GetItem().IsOk() ? ItemToRow(event.GetItem()) : static_cast<int>(GetFocusedItem());
    if (row >= 0) raise(LIST_ROW_ACTIVATED, row);
}

void report_list::on_item_context_menu(wxDataViewEvent& event) {
    const long row = event.GetItem().IsOk() ? ItemToRow(event.GetItem()) : GetFocusedItem();
    raise(LIST_CONTEXT_MENU, row);
}

void report_list::on_key_down(wxKeyEvent& key) {
    const long row = GetFocusedItem();
    list_event event(LIST_KEY_DOWN, GetId());
    event.SetEventObject(this);
    event.SetIndex(row);
    event.SetText(GetItemText(row));
    event.SetKey(key.GetKeyCode(), key.GetModifiers());
    event.StopPropagation();
    if (GetEventHandler()->ProcessEvent(event)) return;  // handled: the list does not see the key
    const int code = key.GetKeyCode();
    if (code == WXK_WINDOWS_MENU || code == WXK_MENU || (code == WXK_F10 && key.GetModifiers() == wxMOD_SHIFT)) {
        raise(LIST_CONTEXT_MENU, row);
        return;
    }
    key.Skip();
}

}  // namespace platform
