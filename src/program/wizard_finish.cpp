// The wizard's step forward: from the date and time to the details, and from the details to a
// stored event with its cloud copies.
#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/msgdlg.h>

#include "dalvo/cloud/google_calendar_client.hpp"
#include "dalvo/cloud/microsoft_calendar_client.hpp"
#include "dalvo/cloud_copies.hpp"
#include "dalvo/data_folder.hpp"
#include "dalvo/event_record.hpp"
#include "dalvo/remove_event.hpp"
#include "platform/log.hpp"
#include "program/modal.hpp"
#include "program/mywin.hpp"
#include "quennet/failure.hpp"
#include "quennet/report.hpp"
#include "quennet/tarvin.hpp"

namespace {

const char* const report_offer =
    "Something went wrong while adding the event. I can email this issue to the developer for you if you'd like, "
    "but please be aware, for data protection reasons, we may see the path on which you ran the program. Are you "
    "sure you want to email the error to the developer?";

std::shared_ptr<spdlog::logger> wizard_log() {
    return platform::log::get("wizard");
}

// Only the space character counts as blank in the description, which is a one-line field.
bool blank(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos;
}

const std::string& slot_text(int slot) {
    return std::get<std::string>(persk::event_temp.at(static_cast<size_t>(slot)));
}

// Takes back the copies a failed finish made, each on its own so one refusal stops none of the
// others. A link without an event id names no copy and is left alone.
void take_back_copies(const persk::event_record& record) {
    const auto log = wizard_log();
    for (const persk::cloud_link& link : record.gc) {
        if (!link.event_id) continue;
        persk::event_record one = record;
        one.gc = {link};
        try {
            dalvo::remove_event(one, "google");
            log->info("took back the Google copy of an event that could not be added");
        } catch (const std::exception& error) {
            log->warn("could not take back a Google copy: {}", error.what());
        }
    }
    for (const persk::cloud_link& link : record.microsoft_id) {
        // With links, the Outlook removal goes by the link and never by title and time.
        persk::event_record one = record;
        one.microsoft_id = {link};
        try {
            dalvo::remove_event(one, "microsoft");
            log->info("took back the Outlook copy of an event that could not be added");
        } catch (const std::exception& error) {
            log->warn("could not take back an Outlook copy: {}", error.what());
        }
    }
}

// The copies in the signed-in services, Google first. The record keeps each copy's link as it is
// made, so a failure part-way knows what exists and takes it back before it goes on.
void make_cloud_copies(persk::event_record& record) {
    auto [google, microsoft] = [] {
        std::lock_guard lock(persk::state_mutex);
        return std::pair(persk::gao, persk::mao);
    }();
    try {
        if (google && !record.gc.empty()) dalvo::make_google_copies(record, *google);
        if (microsoft && !record.mc.empty()) dalvo::make_outlook_copies(record, *microsoft);
    } catch (...) {
        take_back_copies(record);
        throw;
    }
}

void offer_report() {
    program::modal& dialogs = program::dialogs();
    if (dialogs.message(report_offer, "Oops.", wxYES_NO) != wxYES || !persk::log) return;
    if (const auto kept = quennet::send_or_keep(*persk::log, dalvo::data_folder()))
        dialogs.message(*kept, "Oops.", wxOK | wxICON_INFORMATION);
}

}  // namespace

void Mywin::next_event_screen(wxCommandEvent&) {
    if (persk::event_stage == -1) {
        persk::event_stage = 0;
        retire_wizard_panel();
        new_event();
    } else if (persk::event_stage == 1) {
        finish_event();
    } else {
        advance_event_stage();
    }
}

void Mywin::advance_event_stage() {
    persk::event_temp[0] = focused_text(yrs);
    persk::event_temp[1] = focused_text(mns);
    persk::event_temp[2] = focused_text(dys);
    persk::event_temp[3] = focused_text(hrs);
    persk::event_temp[4] = focused_text(mins);
    retire_wizard_panel();
    persk::event_stage += 1;
    new_event();
}

void Mywin::finish_event() {
    persk::event_temp[5] = focused_text(yrs2);
    while (slot_text(5) == "New..." || program::trimmed(slot_text(5)).empty()) {
        const std::optional<std::string> answer =
            program::dialogs().prompt_or_cancel("Please enter your new category now.",
                                                "Please enter your new category now.", true);
        // A cancelled prompt leaves the details as they are, with nothing stored.
        if (!answer) return;
        // The prompt's field takes Enter as a line end: "Work" and Enter is the category Work.
        persk::event_temp[5] = program::trimmed(*answer);
    }
    const std::string category = slot_text(5);
    {
        std::lock_guard lock(persk::state_mutex);
        if (std::find(persk::categories.begin(), persk::categories.end(), category) == persk::categories.end())
            persk::categories.push_back(category);
    }

    const std::string description = program::utf8(t1->GetValue());
    if (blank(description)) {
        program::dialogs().message(
            "If you don't write what the event is, you won't know what I'm talking about when I remind you of it!",
            "Oops!", wxOK | wxICON_INFORMATION);
        return;
    }
    persk::event_temp[7] = description;

    // The record is built without copies (ag and am stay false); make_cloud_copies then makes
    // them as the builder would, so that a failure part-way can take back what it made.
    dalvo::new_event_options options;
    {
        std::lock_guard lock(persk::state_mutex);
        const std::vector<std::string>& google_ids = persk::calendars.google.second;
        for (const std::string& entry : fcals) {
            if (std::find(google_ids.begin(), google_ids.end(), entry) != google_ids.end()) {
                options.gc.push_back({entry, std::nullopt});
            } else {
                options.mc.push_back(entry);
            }
        }
    }

    try {
        const auto month = std::find(persk::months.begin(), persk::months.end(), slot_text(1));
        persk::event_record record = dalvo::new_event(
            std::stoi(slot_text(0)), static_cast<int>(month - persk::months.begin()) + 1, std::stoi(slot_text(2)),
            slot_text(3), slot_text(4), category, focused_text(reps), slot_text(7), focused_text(ala),
            {rm1->GetValue(), rm2->GetValue(), rm3->GetValue()}, {}, "", "", options);
        // Checked as every route into the store checks, before any cloud copy is made.
        if (const std::optional<std::string> fault = dalvo::record_fault(record)) throw std::invalid_argument(*fault);
        make_cloud_copies(record);
        {
            std::lock_guard lock(persk::events_mutex);
            persk::events.push_back(std::move(record));
        }
        update_days();
        program::dialogs().message("Your event has been added!", "Fantastic!", wxOK | wxICON_INFORMATION);
    } catch (const std::exception& error) {
        quennet::log_failure(wizard_log(), "An error occurred.", error);
        quennet::log_failure(wizard_log(), "Error", error);
        offer_report();
    } catch (...) {
        wizard_log()->error("An error occurred.");
        wizard_log()->error("Error");
        offer_report();
    }
    close_wizard();
}
