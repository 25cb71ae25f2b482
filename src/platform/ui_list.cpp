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

// The rows in UTF-8, as the screens make them, answered to the view by position: the view asks
// only for the rows it draws or a screen reader reads.
class list_rows : public wxDataViewVirtualListModel {
public:
    std::vector<std::string> texts;

    void GetValueByRow(wxVariant& value, unsigned row, unsigned col) const override {
        value = col == 0 && row < texts.size() ? wxString::FromUTF8(texts[row]) : wxString();
    }
    bool SetValueByRow(const wxVariant&, unsigned, unsigned) override { return false; }
};

namespace {

// While our own code moves a list's focus or selection or changes its rows, GTK's signals change
// nothing and report nothing. Lists live on the toolkit thread alone.
int by_code_depth = 0;

struct by_code {
    by_code() { ++by_code_depth; }
    ~by_code() { --by_code_depth; }
};

// The list into which GTK puts a focused row because it took the keyboard without one: that row
// becomes the selected one, but nobody chose it and nothing is reported.
const report_list* quiet_list = nullptr;

long selected_row(const report_list& list) {
    const wxDataViewItem item = list.GetSelection();
    return item.IsOk() ? list.ItemToRow(item) : -1;
}

#ifdef __WXGTK__
// Puts GTK's cursor on the row's cell, not only on the row: the screen reader is told which row
// has the focus, and the next arrow key moves to the next row instead of onto the cell.
void put_cursor(report_list& list, GtkTreePath* path) {
    GtkTreeView* tree = GTK_TREE_VIEW(list.GtkGetTreeView());
    wxDataViewColumn* first = list.GetColumn(0);
    auto* column = GTK_TREE_VIEW_COLUMN(first->GetGtkHandle());
    gtk_tree_view_set_cursor(tree, path, column, FALSE);
    GtkCellArea* area = gtk_cell_layout_get_area(GTK_CELL_LAYOUT(column));
    if (area && first->GetRenderer()) {
        gtk_cell_area_set_focus_cell(area, GTK_CELL_RENDERER(first->GetRenderer()->GetGtkHandle()));
    }
}
#endif

// Moves the focus to the row (the row alone; wx's own call selects too in this mode).
void set_cursor_row(report_list& list, long row) {
#ifdef __WXGTK__
    if (list.GetColumnCount() > 0) {
        GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<int>(row), -1);
        put_cursor(list, path);
        gtk_tree_path_free(path);
        return;
    }
#endif
    list.SetCurrentItem(list.RowToItem(row));
}

// Makes the selection the focused row alone (nothing without a focused row). With
// `selection_leads`, a row selected away from the focus (a screen reader's "select row") takes
// the focus first.
void keep_selection_on_focus(report_list& list, bool selection_leads) {
    if (by_code_depth) return;
    by_code keeping;
    const long selected = selected_row(list);
    if (selection_leads && selected >= 0 && selected != list.GetFocusedItem()) {
        set_cursor_row(list, selected);
    }
    const long focused = list.GetFocusedItem();
    wxDataViewItemArray now;
    list.GetSelections(now);
    if (focused < 0) {
        if (!now.empty()) list.UnselectAll();
    } else if (now.size() != 1 || list.ItemToRow(now[0]) != focused) {
        list.SetSelections(wxDataViewItemArray(1, list.RowToItem(focused)));
    }
}

#ifdef __WXGTK__
// Typed text moves the focus (the list's own typing), never into GTK's search box: with no
// column to search, GTK opens none, not even for Ctrl+F.
void no_search_box(GtkTreeView* tree) {
    gtk_tree_view_set_enable_search(tree, FALSE);
    gtk_tree_view_set_search_column(tree, -1);
}

void on_grab_focus(GtkWidget*, report_list* list) {
    quiet_list = list->GetFocusedItem() < 0 ? list : nullptr;
}

void after_grab_focus(GtkWidget*, report_list* list) {
    if (quiet_list != list) return;
    keep_selection_on_focus(*list, false);
    quiet_list = nullptr;
}
#endif

}  // namespace

report_list::report_list(wxWindow* parent, wxWindowID id, long, const wxString& name)
    : wxDataViewCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxDV_SINGLE),
      rows_(new list_rows),
      widths_([this](const std::string& text) { return drawn_width(text); }) {
    AssociateModel(rows_);
    rows_->DecRef();  // the control holds it now
    SetName(name);
    // The size the toolkit's own control measured while it was made is kept no longer: the rows
    // set the list's size (ui_list_size.cpp).
    InvalidateBestSize();
    Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, &report_list::on_selection_changed, this);
    Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &report_list::on_activated, this);
    Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, &report_list::on_item_context_menu, this);
    Bind(wxEVT_KEY_DOWN, &report_list::on_key_down, this);
    Bind(wxEVT_CHAR, &report_list::on_char, this);
    Bind(wxEVT_KEY_UP, &report_list::on_key_up, this);
    Bind(wxEVT_SET_FOCUS, &report_list::on_focus, this);
    Bind(wxEVT_KILL_FOCUS, &report_list::on_kill_focus, this);
#ifdef __WXGTK__
    // GTK gives a list that takes the keyboard without a focused row its first row while it grabs
    // the focus. wx disconnects every handler whose data is the control before it is destroyed.
    GtkWidget* tree = GtkGetTreeView();
    g_signal_connect(tree, "cursor-changed",
                     G_CALLBACK(+[](GtkTreeView*, report_list* list) { list->on_toolkit_cursor_changed(); }), this);
    g_signal_connect(tree, "grab-focus", G_CALLBACK(on_grab_focus), this);
    g_signal_connect_after(tree, "grab-focus", G_CALLBACK(after_grab_focus), this);
    no_search_box(GTK_TREE_VIEW(tree));
#endif
    watch_view();
    start_input_method();
}

report_list::~report_list() {
#ifdef __WXGTK__
    if (report_source_) g_source_remove(report_source_);
#endif
    stop_input_method();
    forget_announcement();
}

// A Ctrl+click, and whatever else moves GTK's cursor without the selection: the selection
// follows the focus, and the screens hear of it as of any other choice.
void report_list::on_toolkit_cursor_changed() {
    forget_announcement();
    if (by_code_depth) return;
    keep_selection_on_focus(*this, false);
    if (quiet_list != this) report_after_toolkit();
}

void report_list::on_focus(wxFocusEvent& event) {
    event.Skip();
#ifdef __WXGTK__
    if (input_method_) gtk_im_context_focus_in(static_cast<GtkIMContext*>(input_method_));
    // The focused row is told to the screen reader before any arrow key has been pressed.
    if (GetColumnCount() == 0) return;
    GtkTreePath* path = nullptr;
    GtkTreeViewColumn* column = nullptr;
    gtk_tree_view_get_cursor(GTK_TREE_VIEW(GtkGetTreeView()), &path, &column);
    if (path && !column) {
        by_code moving;
        put_cursor(*this, path);
    }
    if (path) gtk_tree_path_free(path);
#endif
}

void report_list::OnInternalIdle() {
    wxDataViewCtrl::OnInternalIdle();
    if (width_stale_) fit_column_width();
    grow_to_rows();
    // A change of the selection that GTK made without telling (a Ctrl+click on the selected row
    // empties it) is put right here.
    if (!by_code_depth && quiet_list != this) {
        const long focused = GetFocusedItem();
        if (focused >= 0 && (GetSelectedItemsCount() != 1 || selected_row(*this) != focused)) {
            keep_selection_on_focus(*this, true);
            report_new_selections();
        }
    }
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
    wxDataViewCtrl::SetName(name);
    name_for_screen_reader(this, name);
}

long report_list::InsertColumn(long, const wxString& heading) {
    const unsigned col = GetColumnCount();
    // A fixed width (fitted at idle time) and rows of the first row's height: GTK then measures
    // no row, which for a long list takes longer than filling it.
    AppendTextColumn(heading, col, wxDATAVIEW_CELL_INERT, FromDIP(120));
    draw_rows_on_one_line(col);
#ifdef __WXGTK__
    gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(GtkGetTreeView()), TRUE);
    no_search_box(GTK_TREE_VIEW(GtkGetTreeView()));
#endif
    width_stale_ = true;
    return static_cast<long>(col);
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
    index = std::clamp(index, 0L, GetItemCount());
    by_code inserting;
    if (reported_ >= index) ++reported_;
    rows_->texts.insert(rows_->texts.begin() + index, text.utf8_string());
    rows_->RowInserted(static_cast<unsigned>(index));
    width_stale_ = true;
    return index;
}

bool report_list::DeleteItem(long index) {
    if (index < 0 || index >= GetItemCount()) return false;
    {
        by_code deleting;
        if (reported_ == index) {
            reported_ = -1;
        } else if (reported_ > index) {
            --reported_;
        }
        rows_->texts.erase(rows_->texts.begin() + index);
        rows_->RowDeleted(static_cast<unsigned>(index));
        width_stale_ = true;
    }
    // GTK moves the focus off a deleted row onto a neighbour; the selection goes with it.
    keep_selection_on_focus(*this, false);
    return true;
}

bool report_list::DeleteAllItems() {
    ReplaceAllItems({});
    return true;
}

void report_list::ReplaceAllItems(std::vector<std::string> rows) {
    by_code replacing;
    const bool reported_kept = reported_ >= 0 && reported_ < static_cast<long>(rows.size()) &&
                               rows[static_cast<std::size_t>(reported_)] == rows_->texts[static_cast<std::size_t>(reported_)];
    if (!reported_kept) reported_ = -1;
    rows_->texts = std::move(rows);
    rows_->Reset(static_cast<unsigned>(rows_->texts.size()));
    width_stale_ = true;
}

bool report_list::ClearAll() {
    DeleteAllItems();
    return DeleteAllColumns();
}

long report_list::GetItemCount() const {
    return static_cast<long>(rows_->texts.size());
}

wxString report_list::GetItemText(long index, int col) const {
    if (index < 0 || index >= GetItemCount() || col != 0 || GetColumnCount() == 0) return {};
    return wxString::FromUTF8(rows_->texts[static_cast<std::size_t>(index)]);
}

const std::vector<std::string>& report_list::ItemTexts() const {
    return rows_->texts;
}

void report_list::SetItemText(long index, const wxString& text) {
    if (index < 0 || index >= GetItemCount()) return;
    rows_->texts[static_cast<std::size_t>(index)] = text.utf8_string();
    rows_->RowChanged(static_cast<unsigned>(index));
    width_stale_ = true;
}

long report_list::FindItem(long start, const wxString& text) const {
    const std::string wanted = text.utf8_string();
    for (long row = std::max(start, 0L); row < GetItemCount(); ++row) {
        if (rows_->texts[static_cast<std::size_t>(row)] == wanted) return row;
    }
    return -1;
}

wxDataViewItem report_list::RowToItem(long row) const {
    return row < 0 || row >= GetItemCount() ? wxDataViewItem() : rows_->GetItem(static_cast<unsigned>(row));
}

long report_list::ItemToRow(const wxDataViewItem& item) const {
    return item.IsOk() ? static_cast<long>(rows_->GetRow(item)) : -1;
}

long report_list::GetFocusedItem() const {
#ifdef __WXGTK__
    // GTK's cursor: wx gives the selected row for it in this mode, which is none for a moment
    // after Ctrl+Space.
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(GTK_TREE_VIEW(const_cast<report_list*>(this)->GtkGetTreeView()), &path, nullptr);
    if (!path) return -1;
    const int depth = gtk_tree_path_get_depth(path);
    const long row = depth == 1 ? gtk_tree_path_get_indices(path)[0] : -1;
    gtk_tree_path_free(path);
    return row < GetItemCount() ? row : -1;
#else
    return ItemToRow(GetCurrentItem());
#endif
}

void report_list::Focus(long index) {
    if (index < 0 || index >= GetItemCount()) return;
    move_cursor(index);
    EnsureVisible(index);
}

void report_list::move_cursor(long index) {
    forget_announcement();
    {
        by_code moving;
        set_cursor_row(*this, index);
    }
    keep_selection_on_focus(*this, false);
}

void report_list::Select(long index, bool on) {
    if (index < 0 || index >= GetItemCount()) return;
    if (!on) {
        // The focused row stays selected; it is only forgotten as reported, so that selecting it
        // again raises the event again, as unselecting and selecting a row does in wxListCtrl.
        if (reported_ == index) reported_ = -1;
        return;
    }
    if (GetFocusedItem() != index) move_cursor(index);
    keep_selection_on_focus(*this, false);
    report_new_selections();
}

bool report_list::IsSelected(long index) const {
    if (index < 0 || index >= GetItemCount()) return false;
    return wxDataViewCtrl::IsSelected(RowToItem(index));
}

long report_list::GetFirstSelected() const {
    return GetNextSelected(-1);
}

long report_list::GetNextSelected(long after) const {
    // One row at most is selected.
    const long row = selected_row(*this);
    return row > after ? row : -1;
}

int report_list::GetSelectedItemCount() const {
    return GetSelectedItemsCount();
}

void report_list::report_new_selections() {
    const long row = selected_row(*this);
    if (row < 0 || row == reported_) return;
    reported_ = row;
    raise(LIST_ROW_SELECTED, row);
}

void report_list::report_after_toolkit() {
#ifdef __WXGTK__
    // Before the next key or click is handled: every key is answered in turn, none is lost, and
    // no delay is guessed.
    if (report_source_) return;
    report_source_ = g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            auto* list = static_cast<report_list*>(data);
            list->report_source_ = 0;
            if (!list->IsBeingDeleted()) list->report_new_selections();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
#else
    report_new_selections();
#endif
}

void report_list::raise(wxEventType type, long index, int key_code, int modifiers, const wxPoint& position) {
    list_event event(type, GetId());
    event.SetEventObject(this);
    event.SetIndex(index);
    event.SetText(GetItemText(index));
    event.SetKey(key_code, modifiers);
    event.SetPosition(position);
    // Our events stay with the list's own handlers, as wxListCtrl's do in practice.
    event.StopPropagation();
    GetEventHandler()->ProcessEvent(event);
}

void report_list::on_selection_changed(wxDataViewEvent&) {
    if (by_code_depth) return;
    keep_selection_on_focus(*this, true);
    if (quiet_list != this) report_after_toolkit();
}

void report_list::on_activated(wxDataViewEvent& event) {
    const long row = event.GetItem().IsOk() ? ItemToRow(event.GetItem()) : GetFocusedItem();
    if (row >= 0) raise(LIST_ROW_ACTIVATED, row);
}

void report_list::on_item_context_menu(wxDataViewEvent& event) {
    const long row = event.GetItem().IsOk() ? ItemToRow(event.GetItem()) : GetFocusedItem();
    raise(LIST_CONTEXT_MENU, row);
}

void report_list::on_key_down(wxKeyEvent& key) {
    const auto time_ms = static_cast<std::uint32_t>(key.GetTimestamp());
    last_key_ms_ = time_ms;
    // While the input method composes (an accent, a character by its code, a CJK word), it has
    // every key first: a Space or Enter there ends its composition.
    const bool composing = input_method_composing();
    if (composing && input_method_took_key()) return;
    const int code = key.GetKeyCode();
    // A space typed within a prefix is part of it, never the Space a screen acts on.
    if (code == WXK_SPACE && key.GetModifiers() == wxMOD_NONE && typed_.continues(time_ms)) {
        type_character(U' ', time_ms);
        return;
    }
    const long row = GetFocusedItem();
    list_event event(LIST_KEY_DOWN, GetId());
    event.SetEventObject(this);
    event.SetIndex(row);
    event.SetText(GetItemText(row));
    event.SetKey(code, key.GetModifiers());
    event.StopPropagation();
    if (GetEventHandler()->ProcessEvent(event)) return;  // handled: the list does not see the key
    if (code == WXK_WINDOWS_MENU || code == WXK_MENU || (code == WXK_F10 && key.GetModifiers() == wxMOD_SHIFT)) {
        // Asked for from the keyboard: the menu opens where the user is, at the focused row.
        raise(LIST_CONTEXT_MENU, row, 0, 0, focused_row_point());
        return;
    }
    // GTK leaves the focus where it is on Ctrl with an arrow, Home or End in a list of one selected
    // row: these keys move as they do without Ctrl.
    const long count = GetItemCount();
    if ((key.GetModifiers() & ~wxMOD_SHIFT) == wxMOD_CONTROL && count > 0) {
        long to = -1;
        if (code == WXK_UP) to = std::max(row - 1, 0L);
        if (code == WXK_DOWN) to = std::min(row + 1, count - 1);
        if (code == WXK_HOME) to = 0;
        if (code == WXK_END) to = count - 1;
        if (to >= 0) {
            if (row < 0 || to != row) {
                Focus(to);
                Select(to);
            }
            return;
        }
    }
    // Text typed: what the input method commits (Space keeps its own effect here), else a letter
    // beyond Latin-1, for which wxGTK raises no character event.
    if (!composing && code != WXK_SPACE && input_method_took_key()) return;
    const wxChar32 letter = key.GetUnicodeKey();
    if (code == WXK_NONE && letter != WXK_NONE && (key.GetModifiers() & ~wxMOD_SHIFT) == 0 &&
        type_character(static_cast<char32_t>(letter), time_ms)) {
        return;
    }
    key.Skip();
}

}  // namespace platform
