// Inviting people to an event on a cloud calendar.
#include <algorithm>
#include <mutex>

#include "program/events_common.hpp"
#include "program/mywin.hpp"

namespace {

// The addresses typed one per line, each without the blanks and line ends around it; lines left
// blank are no address.
std::vector<std::string> addresses_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type from = 0;
    while (from <= text.size()) {
        auto end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string line = program::trimmed(text.substr(from, end - from));
        if (!line.empty()) lines.push_back(std::move(line));
        from = end + 1;
    }
    return lines;
}

bool looks_like_address(const std::string& line) {
    return line.find('@') != std::string::npos && line.find('.') != std::string::npos;
}

}  // namespace

void Mywin::invite(wxCommandEvent&) {
    program::guarded("invite", [&] {
        const persk::event_record* selected = selected_event();
        if (!selected) return;
        const persk::event_record chosen = *selected;
        // Nothing would reach a service that is not signed in: said before any address is asked.
        const std::string signed_out = program::signed_out_services(chosen);
        if (!signed_out.empty()) {
            program::say("I could not send the invitations, because you are not signed in to " + signed_out + ".",
                         "Oops.");
            return;
        }

        // Cancel invites nobody, whatever the field holds: it is the user's way out.
        const std::string asked = "Please enter, one per line, the emails you would like to invite.";
        const std::string text = program::dialogs().prompt_or_cancel(asked, asked, true).value_or("");
        std::vector<std::string> entered = addresses_of(text);
        if (entered.empty()) {
            program::say("No emails were entered.", "Oops.");
            return;
        }
        for (const std::string& line : entered) {
            if (!looks_like_address(line)) {
                program::say("This email address is not valid.", line);
                return;
            }
        }
        for (const persk::attendee_entry& attendee : chosen.attenders) {
            const auto typed = std::find(entered.begin(), entered.end(), attendee.email);
            if (typed == entered.end()) continue;
            program::say("This email address is already an attender. continuing...", attendee.email);
            entered.erase(typed);
        }

        persk::event_record invited = chosen;
        for (const std::string& address : entered) invited.attenders.push_back({address, "needsAction", std::nullopt});
        // A record a pull replaced meanwhile gets nobody, without a message.
        if (program::send_attendees(chosen, invited) != program::attendees_sent::yes) return;
        sevent = invited;
        program::say(std::to_string(entered.size()) + " attenders invited.", "Great!");
    });
}
