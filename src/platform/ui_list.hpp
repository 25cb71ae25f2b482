// The one list control of Merivane: the interface of a report-style wxListCtrl (columns with a
// heading, rows of text, a focused row, selected rows) on a control that screen readers can read.
// wxGTK has no native wxListCtrl and its generic one shows a screen reader nothing, so on GTK the
// list is a wxDataViewCtrl: a native GtkTreeView whose rows, heading and cursor are exposed. The
// rows are kept here and handed to the view on demand, so that a fill costs in proportion to its
// rows (wx's own list store makes filling a long list quadratic), and every row has one height
// and the column one width, so that GTK measures no row (measuring 100,000 rows takes seconds).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <wx/dataview.h>
#include <wx/event.h>

#include "platform/list_row_text.hpp"
#include "platform/list_typing.hpp"

namespace platform {

// A list event as the screens use it: the row it concerns and that row's text.
class list_event : public wxCommandEvent {
public:
    list_event(wxEventType type = wxEVT_NULL, int id = 0) : wxCommandEvent(type, id) {}

    const wxString& GetText() const { return text_; }
    long GetIndex() const { return index_; }
    // Key events only: the key code (wxKeyEvent::GetKeyCode) and its modifiers.
    int GetKeyCode() const { return key_code_; }
    int GetModifiers() const { return modifiers_; }

    void SetText(const wxString& text) { text_ = text; }
    void SetIndex(long index) { index_ = index; }
    void SetKey(int code, int modifiers) { key_code_ = code; modifiers_ = modifiers; }
    // Context menu events only: where on the screen the menu belongs (the focused row, when it was
    // asked for from the keyboard), or wxDefaultPosition for the mouse pointer (a right click).
    const wxPoint& GetPosition() const { return position_; }
    void SetPosition(const wxPoint& position) { position_ = position; }

    wxEvent* Clone() const override { return new list_event(*this); }

private:
    wxString text_;
    long index_ = -1;
    int key_code_ = 0;
    int modifiers_ = 0;
    wxPoint position_ = wxDefaultPosition;
};

// A row became selected (raised for selections made by code as well, as wxListCtrl does). A row
// chosen by a key, a click or a screen reader is reported once the toolkit has handled that
// input, before the next one: handlers may replace the list's rows.
wxDECLARE_EVENT(LIST_ROW_SELECTED, list_event);
// A row was activated: Enter or a double click.
wxDECLARE_EVENT(LIST_ROW_ACTIVATED, list_event);
// A key was pressed in the list; the text is the focused row's. Call Skip() to let the list
// handle the key as usual; a handled key does not reach the list.
wxDECLARE_EVENT(LIST_KEY_DOWN, list_event);
// The context menu was asked for (right click, the Menu key, Shift+F10); the text is the focused
// row's, the position where the menu belongs.
wxDECLARE_EVENT(LIST_CONTEXT_MENU, list_event);

class list_rows;

class report_list : public wxDataViewCtrl {
public:
    // Exactly one row is selected while the list has a focused row, and it is that row, whatever
    // moved the focus: keys (Ctrl+arrows too), typed text, clicks (Ctrl+click too) or a screen
    // reader. Ctrl+A and Ctrl+Space change nothing. A screen reader reads the focused row and the
    // screens act on the selected one, so the two never differ. `style` is accepted for
    // wxListCtrl's sake.
    report_list(wxWindow* parent, wxWindowID id = wxID_ANY, long style = 0,
                const wxString& name = "listCtrl");
    ~report_list() override;

    // The window name is the list's accessible name as well.
    void SetName(const wxString& name) override;

    // Columns. Only one column is used by the screens; `col` beyond the end appends.
    long InsertColumn(long col, const wxString& heading);
    bool DeleteAllColumns();
    void SetColumnHeading(long col, const wxString& heading);
    wxString GetColumnHeading(long col) const;

    // Rows.
    long InsertItem(long index, const wxString& text);
    bool DeleteItem(long index);
    bool DeleteAllItems();
    // All rows in one step, in UTF-8, for a fill that changes most of them. The focused row goes
    // (Focus() puts one back); the row last reported selected stays reported if its text is
    // unchanged.
    void ReplaceAllItems(std::vector<std::string> rows);
    bool ClearAll();  // rows and columns
    long GetItemCount() const;
    wxString GetItemText(long index, int col = 0) const;
    // Every row's text in UTF-8, without a copy.
    const std::vector<std::string>& ItemTexts() const;
    void SetItemText(long index, const wxString& text);
    long FindItem(long start, const wxString& text) const;
    wxDataViewItem RowToItem(long row) const;
    long ItemToRow(const wxDataViewItem& item) const;

    // The focused row, -1 when none. Focus() scrolls it into view and makes it the selected row.
    long GetFocusedItem() const;
    void Focus(long index);
    // Scrolls the row into view below the heading, at once when the list is on screen, else as
    // soon as it is shown and laid out; the focused row is kept in view whenever the list shows
    // again or changes height.
    void EnsureVisible(long index);

    // Select() focuses the row and reports it (the event) unless it was the row last reported.
    void Select(long index, bool on = true);
    bool IsSelected(long index) const;
    long GetFirstSelected() const;
    long GetNextSelected(long after) const;
    int GetSelectedItemCount() const;

    void OnInternalIdle() override;

    // Tells a screen reader a message about the focused row, for a change that moved no focus (it
    // becomes the row's description until the focus moves, which a screen reader speaks).
    void Announce(const wxString& message);

    // While one of these lives, every list answers the least size it can be shown in: five rows
    // high, as wide as its column up to a narrow list's width. The window keeps at least that
    // room, whatever size it has now. Toolkit thread only.
    class least_sizes {
    public:
        least_sizes();
        ~least_sizes();
        least_sizes(const least_sizes&) = delete;
        least_sizes& operator=(const least_sizes&) = delete;
    };

protected:
    // The size the rows need, as a native list view's best size: the column whole and many rows
    // high, each up to the list's share of the window beside the other controls of its row and
    // the other rows; never less than the least size above.
    wxSize DoGetBestSize() const override;

private:
    void on_selection_changed(wxDataViewEvent& event);
    void on_activated(wxDataViewEvent& event);
    void on_item_context_menu(wxDataViewEvent& event);
    void on_key_down(wxKeyEvent& event);
    // A typed character moves to the next row that starts with the typed text. Characters come
    // as the input method commits them, else as character events, else (letters beyond Latin-1,
    // which wxGTK gives as a key-down alone) from the key-down.
    void on_char(wxKeyEvent& event);
    void on_key_up(wxKeyEvent& event);
    void on_kill_focus(wxFocusEvent& event);
    // Returns whether the character went to the typed prefix (a space only goes on with one).
    bool type_character(char32_t typed, std::uint32_t time_ms);
    // The input method of the list's tree view (ui_list_typing.cpp): it sees the keys nobody else
    // took and hands back the text it commits.
    void start_input_method();
    void stop_input_method();
    // Whether the input method took the key being handled.
    bool input_method_took_key();
    bool input_method_composing() const;
    // The focused row's place on the screen, for a menu asked for from the keyboard.
    wxPoint focused_row_point();
    void forget_announcement();
    void on_focus(wxFocusEvent& event);
    // GTK moved its cursor itself (a key, a click, a screen reader).
    void on_toolkit_cursor_changed();
    // Raises the row-selected event for the selected row unless it was the one reported last.
    void report_new_selections();
    // The same once the toolkit's own handling of a key or click has returned: what the screens
    // do on a selection may replace the rows that handling is still working on.
    void report_after_toolkit();
    void move_cursor(long index);
    void raise(wxEventType type, long index, int key_code = 0, int modifiers = 0,
               const wxPoint& position = wxDefaultPosition);
    // How rows are drawn (ui_list_drawing.cpp): each on one line, a line break drawn as a space
    // while a screen reader still reads it, and the column as wide as the widest row drawn,
    // measured on the few rows estimated widest.
    void draw_rows_on_one_line(unsigned col);
    void fit_column_width();
    int drawn_width(const std::string& text);
    static void on_cell_text_set(void* area, void* model, void* iter, int is_expander, int is_expanded, void* self);

    // Keeping the focused row in view (ui_list_view.cpp). GTK works a scroll out from the view's
    // present size: asked while the list is hidden or not yet laid out, it puts the row out of
    // sight. The scroll is made once GTK has shown the view and given it its height.
    void watch_view();
    void keep_in_view();
    static void on_view_mapped(void* view, void* self);
    static void on_view_sized(void* view, void* allocation, void* self);

    // Sizes (ui_list_size.cpp). What the rows need: the column whole and every row, at least
    // five; it only grows, so a refill does not move the controls beside it to and fro.
    wxSize wanted_size() const;
    wxSize least_size() const;
    // The room the window gives the list: its share of the window's width beside the other
    // items of its row, and of the height beside the other rows.
    wxSize room_in_window() const;
    int row_height() const;
    int heading_height() const;
    // The frame and the scroll bars around the rows, when shown.
    wxSize frame_size() const;
    wxSize scroll_bar_size() const;
    // Lays the list's panel out again once the rows need more room than it had.
    void grow_to_rows();

    list_rows* rows_;
    text_widths widths_;
    int space_width_ = -1;  // in Pango units
    long wanted_in_view_ = -1;
    bool scroll_pending_ = false;
    int sized_height_ = -1;
    bool width_stale_ = false;
    // The row last reported selected, the one the screens act on; -1 when none.
    long reported_ = -1;
    // The pending report_after_toolkit(), 0 when none.
    unsigned report_source_ = 0;
    typed_prefix typed_;
    // The time of the last key pressed, for text an input method commits.
    std::uint32_t last_key_ms_ = 0;
    void* input_method_ = nullptr;  // GtkIMContext
    // The input method took a key and has committed no text since: a composition is under way.
    bool composing_ = false;
    bool committed_ = false;
    void* announced_cell_ = nullptr;  // AtkObject whose description holds the last announcement

    int column_width_ = -1;  // as fitted, -1 before the first fit
    mutable wxSize wanted_{0, 0};
    mutable wxSize laid_out_for_{0, 0};
    mutable int row_height_ = -1;
};

}  // namespace platform
