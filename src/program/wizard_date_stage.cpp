// The wizard's first stage: year, month, day, hour and minute, each a list preselected on the
// computer's clock (the day on the 1st of the month).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "dalvo/dates.hpp"
#include "program/mywin.hpp"
#include "program/screen_layout.hpp"

namespace {

std::string two_digits(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// Row i is hour i of the day. The 12-hour texts count from 00: noon reads "00 P.M.".
std::vector<std::string> hour_texts(int format) {
    std::vector<std::string> texts;
    for (int hour = 0; hour < 24; ++hour) {
        if (format == 24) {
            texts.push_back(two_digits(hour));
        } else {
            texts.push_back(two_digits(hour % 12) + (hour < 12 ? " A.M." : " P.M."));
        }
    }
    return texts;
}

platform::report_list* add_list(wxWindow* panel, wxBoxSizer* row, const char* label, const char* heading,
                                const char* name) {
    row->Add(new wxStaticText(panel, wxID_ANY, label), 0, program::row_flags, program::row_border);
    auto* list = new platform::report_list(panel, wxID_ANY, 0);
    row->Add(list, 1, program::row_flags, program::row_border);
    list->InsertColumn(0, heading);
    list->SetName(name);
    return list;
}

void fill_and_preselect(platform::report_list* list, const std::vector<std::string>& rows, long preselected) {
    for (const std::string& text : rows) list->InsertItem(list->GetItemCount(), program::wx(text));
    list->Focus(preselected);
    list->Select(preselected);
}

}  // namespace

wxBoxSizer* Mywin::build_date_stage(wxBoxSizer* column) {
    // The five lists fill one row; the buttons stand on the next, within 1024 pixels.
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* button_row = new wxBoxSizer(wxHORIZONTAL);
    column->Add(row, 0, 0, 0);
    column->Add(button_row, 0, 0, 0);
    // The computer's own wall clock; the main clock's zone converts nothing here.
    const platform::tz::local_time now = read_clock();
    const std::vector<std::string> hours = hour_texts(persk::format);

    yrs = add_list(p2, row, "Years.", "Years.", "Years.");
    std::vector<std::string> years;
    for (int i = 0; i < 10; ++i) years.push_back(std::to_string(now.year + i));
    fill_and_preselect(yrs, years, 0);

    mns = add_list(p2, row, "Months.", "Months.", "Months.");
    fill_and_preselect(mns, persk::months, now.month - 1);

    row->Add(new wxStaticText(p2, wxID_ANY, "Days."), 0, program::row_flags, program::row_border);
    dys = new platform::report_list(p2, wxID_ANY, 0);
    row->Add(dys, 1, program::row_flags, program::row_border);

    // Bound after the preselection above, so that it refilled nothing.
    mns->Bind(platform::LIST_ROW_SELECTED, [this](platform::list_event&) { fill_event_days(); });
    yrs->Bind(platform::LIST_ROW_SELECTED, [this](platform::list_event&) { fill_event_days(); });
    fill_event_days();

    hrs = add_list(p2, row, "Hours.", "Hours.", "Hours");
    fill_and_preselect(hrs, hours, now.hour);

    mins = add_list(p2, row, "Minutes.", "Minutes.", "Minutes.");
    std::vector<std::string> minutes;
    for (int minute = 0; minute < 60; ++minute) minutes.push_back(two_digits(minute));
    fill_and_preselect(mins, minutes, now.minute);

    return button_row;
}

void Mywin::fill_event_days(int) {
    long kept = std::max(dys->GetFocusedItem(), 0L);
    const int chosen_month = static_cast<int>(mns->GetFocusedItem()) + 1;
    const int chosen_year = std::stoi(program::utf8(yrs->GetItemText(yrs->GetFocusedItem())));
    const int n = dalvo::month_length(chosen_year, chosen_month);
    // A day the new month lacks becomes its last day.
    kept = std::min(kept, static_cast<long>(n - 1));

    dys->ClearAll();
    dys->InsertColumn(0, "Days.");
    dys->SetName("Days.");
    for (int day = 1; day <= n; ++day) dys->InsertItem(day - 1, std::to_string(day));
    dys->Focus(kept);
    dys->Select(kept);
    Refresh();
}
