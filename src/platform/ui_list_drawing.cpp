// How a list's rows are drawn. Every row has the first row's height (GTK then measures no row),
// so a row is drawn on one line: a line break in its text (an imported description) is drawn as
// a space, while the text a screen reader reads keeps it. The column is as wide as the widest
// row drawn: the rows estimated widest are measured as GTK draws them.
#include "platform/ui_list.hpp"

#include <algorithm>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace platform {

namespace {

// How many rows, estimated widest, are measured exactly.
constexpr std::size_t rows_measured = 16;

}  // namespace

void report_list::draw_rows_on_one_line(unsigned col) {
#ifdef __WXGTK__
    wxDataViewColumn* column = GetColumn(col);
    if (!column || !column->GetRenderer()) return;
    auto* cell = GTK_CELL_RENDERER(column->GetRenderer()->GetGtkHandle());
    // Line breaks stay in the one line, as characters that the attributes below draw as spaces.
    g_object_set(cell, "single-paragraph-mode", TRUE, nullptr);
    GtkCellArea* area = gtk_cell_layout_get_area(GTK_CELL_LAYOUT(column->GetGtkHandle()));
    // After wx has given the cell its row's text, for drawing and for a screen reader alike.
    if (area) g_signal_connect_after(area, "apply-attributes", G_CALLBACK(on_cell_text_set), this);
#else
    (void)col;
#endif
}

void report_list::on_cell_text_set(void* area, void*, void*, int, int, void* self) {
#ifdef __WXGTK__
    auto* list = static_cast<report_list*>(self);
    GtkWidget* tree = list->GtkGetTreeView();
    if (list->space_width_ < 0) {
        PangoLayout* space = gtk_widget_create_pango_layout(tree, " ");
        pango_layout_get_size(space, &list->space_width_, nullptr);
        g_object_unref(space);
    }
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(area));
    for (GList* each = cells; each; each = each->next) {
        auto* cell = GTK_CELL_RENDERER(each->data);
        if (!GTK_IS_CELL_RENDERER_TEXT(cell)) continue;
        gchar* text = nullptr;
        PangoAttrList* had = nullptr;
        g_object_get(cell, "text", &text, "attributes", &had, nullptr);
        const std::vector<line_break> breaks = text ? line_breaks(text) : std::vector<line_break>{};
        if (!breaks.empty()) {
            // Each break takes the room of a space and shows nothing.
            PangoAttrList* attributes = pango_attr_list_new();
            const PangoRectangle ink{0, 0, 0, 0};
            const PangoRectangle logical{0, 0, list->space_width_, 0};
            for (const line_break& one : breaks) {
                PangoAttribute* blank = pango_attr_shape_new(&ink, &logical);
                blank->start_index = static_cast<guint>(one.at);
                blank->end_index = static_cast<guint>(one.at + one.length);
                pango_attr_list_insert(attributes, blank);
            }
            g_object_set(cell, "attributes", attributes, nullptr);
            pango_attr_list_unref(attributes);
        } else if (had) {
            // The renderer serves every row: another row's breaks are not this one's.
            g_object_set(cell, "attributes", nullptr, nullptr);
        }
        if (had) pango_attr_list_unref(had);
        g_free(text);
    }
    g_list_free(cells);
#else
    (void)area;
    (void)self;
#endif
}

int report_list::drawn_width(const std::string& text) {
#ifdef __WXGTK__
    PangoLayout* layout = gtk_widget_create_pango_layout(GtkGetTreeView(), on_one_line(text).c_str());
    int width = 0;
    pango_layout_get_pixel_size(layout, &width, nullptr);
    g_object_unref(layout);
    return width;
#else
    return GetTextExtent(wxString::FromUTF8(on_one_line(text))).x;
#endif
}

void report_list::fit_column_width() {
    width_stale_ = false;
    if (GetColumnCount() == 0) return;
    wxDataViewColumn* column = GetColumn(0);
    int width = GetTextExtent(column->GetTitle()).x;
    const std::vector<std::string>& texts = ItemTexts();
    for (const std::size_t row : widest_rows(texts, widths_, rows_measured)) {
        width = std::max(width, drawn_width(texts[row]));
    }
    width += FromDIP(32);  // the cell's and the heading's padding
    // GTK tells the width the column was last drawn in, not the one it was given.
    if (column_width_ != width || column->GetWidth() != width) column->SetWidth(width);
    column_width_ = width;
}

}  // namespace platform
