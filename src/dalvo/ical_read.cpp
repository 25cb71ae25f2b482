/*
 * Turns calendar text into `read_event` values, or gives up on the whole text at the first thing
 * it cannot accept: one event with an unusable start discards the others too. `read_events`
 * repairs the encoding, has `check_outline` count the components, and only then lets libical
 * parse. `calendars_of` picks the calendars out of the tree and `event_of` reads each event, with
 * `local_start` moving its start to the local clock. One pointer in `read_events` owns the tree;
 * the other component, property and parameter pointers are borrowed from it.
 */
#include "dalvo/ical_read.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>

#include <libical/ical.h>

#include "dalvo/ical_utf8.hpp"
#include "dalvo/ical_zones.hpp"

namespace dalvo::ical {

namespace {

// libical frees and prints components recursively: a hostile file nested deeply enough could
// exhaust the stack. Real calendars nest three levels (VCALENDAR, VEVENT, VALARM).
constexpr int deepest_nesting = 16;

// `word` must be given in upper case, since only the characters of `line` are raised:
// "begin:vcalendar" matches "BEGIN:VCALENDAR". The length test keeps `std::equal` from reading
// past the end of a shorter line.
bool starts_with_word(std::string_view line, std::string_view word) {
    if (line.size() < word.size()) return false;
    return std::equal(word.begin(), word.end(), line.begin(),
                      [](char a, char b) { return a == std::toupper(static_cast<unsigned char>(b)); });
}

// Checks the outline of the text before libical sees it: it must begin with BEGIN:VCALENDAR,
// close every component it opens, and nest no deeper than real calendars do. Folded lines
// (those that begin with a blank) continue the line before them, as libical reads them.
void check_outline(std::string_view text) {
    int depth = 0;
    int components = 0;
    std::string head;  // the start of the logical line: enough to tell BEGIN: and END: lines
    bool first_line = true;
    // Judges a logical line once it is known to be complete, which is when the next unfolded line
    // begins or the text ends. A blank line leaves `head` empty and is skipped, so blank lines
    // before BEGIN:VCALENDAR do not count as the first line.
    auto finish_line = [&] {
        if (head.empty()) return;
        if (first_line && !starts_with_word(head, "BEGIN:VCALENDAR"))
            throw read_error("the text does not begin a calendar");
        first_line = false;
        if (starts_with_word(head, "BEGIN:")) {
            // Depth 16 still passes; the seventeenth open component throws.
            if (++depth > deepest_nesting) throw read_error("components are nested too deeply");
            ++components;
        } else if (starts_with_word(head, "END:")) {
            if (--depth < 0) throw read_error("a component ends that never began");
        }
        head.clear();
    };
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // For a last line without a line break this steps one past the size, which ends the loop.
        at = end + 1;
        const bool continues = !line.empty() && (line.front() == ' ' || line.front() == '\t');
        if (continues) {
            line.remove_prefix(1);
        } else {
            finish_line();
        }
        // The longest word tested, BEGIN:VCALENDAR, has 15 characters, so 16 are enough and a long
        // attachment is never gathered here. Continuations are added too: "BEGIN:VCAL" followed by
        // " ENDAR" is still recognised.
        if (head.size() < 16) head.append(line.substr(0, 16 - head.size()));
    }
    // No further line follows to finish the last one, so without this call a closing END:VCALENDAR
    // would go uncounted.
    finish_line();
    // Reached with no components only when the text is empty or blank, as any other first line has
    // thrown already.
    if (components == 0) throw read_error("the text holds no calendar");
    // A text that stops after END:VEVENT, for example, leaves the calendar open at depth 1.
    if (depth != 0) throw read_error("the calendar is cut short");
}

// Freeing the root frees the components and properties attached to it, so only the root may be
// held this way.
struct component_free {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using component_ptr = std::unique_ptr<icalcomponent, component_free>;

// Building a `std::string` from a null pointer is undefined, so a missing value becomes an empty
// text here.
std::string text_of(const char* value) {
    return value ? std::string(value) : std::string();
}

// A text that is empty or only white space counts as none.
std::optional<std::string> text_property(icalcomponent* event, icalproperty_kind kind) {
    // Only the first property of the kind is read; repeated ones are ignored.
    icalproperty* p = icalcomponent_get_first_property(event, kind);
    if (!p) return std::nullopt;
    const icalvalue* value = icalproperty_get_value(p);
    // A text value comes back with its escapes resolved; a value of another type is taken in its
    // printed form.
    std::string text = value && icalvalue_isa(value) == ICAL_TEXT_VALUE ? text_of(icalvalue_get_text(value))
                                                                       : text_of(icalproperty_get_value_as_string(p));
    // Blankness decides only whether there is a text: "  Lunch " is returned with its spaces.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return std::nullopt;
    return text;
}

// Removes the 7 characters of "mailto:" in whatever case they are written; an address with another
// scheme, or none, stays whole.
std::string address_of(const char* value) {
    std::string address = text_of(value);
    if (starts_with_word(address, "MAILTO:")) address.erase(0, 7);
    return address;
}

// Gives words that `answer_of` understands. A missing PARTSTAT and the values not listed give an
// empty text, which `answer_of` turns into "unconfirmed".
std::string partstat_of(icalproperty* attendee) {
    icalparameter* p = icalproperty_get_first_parameter(attendee, ICAL_PARTSTAT_PARAMETER);
    if (!p) return {};
    switch (icalparameter_get_partstat(p)) {
        case ICAL_PARTSTAT_ACCEPTED: return "ACCEPTED";
        case ICAL_PARTSTAT_TENTATIVE: return "TENTATIVE";
        case ICAL_PARTSTAT_DECLINED: return "DECLINED";
        default: return {};
    }
}

// libical takes any digits for a date ("20271345T250000"); the store holds only real ones.
bool is_calendar_time(const icaltimetype& t) {
    const std::chrono::year_month_day date{std::chrono::year(t.year), std::chrono::month(static_cast<unsigned>(t.month)),
                                           std::chrono::day(static_cast<unsigned>(t.day))};
    // `date.ok()` refuses days the month lacks, such as 29 February 2027, but would accept the
    // year 0, so the years are bounded separately. A date without a time skips the clock test.
    if (t.year < 1 || t.year > 9999 || t.month < 1 || t.day < 1 || !date.ok()) return false;
    return t.is_date || (t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59);
}

read_event event_of(icalcomponent* event, icalcomponent* calendar, const std::string& local_zone) {
    read_event out;
    icalproperty* start = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    if (!start) throw read_error("an event has no start that can be read");
    const icaltimetype when = icalproperty_get_dtstart(start);
    // This must come before `local_start`, which does calendar arithmetic on these fields.
    if (icaltime_is_null_time(when) || !is_calendar_time(when)) throw read_error("an event has no start that can be read");
    const char* zone = nullptr;
    if (icalparameter* tzid = icalproperty_get_first_parameter(start, ICAL_TZID_PARAMETER))
        zone = icalparameter_get_tzid(tzid);
    // The check above covered the start as written; conversion can still carry 23:30 UTC on 31
    // December 9999 into the year 10000 in a zone ahead of UTC, and the result is not checked
    // again here.
    const wall_time local = local_start(when, zone, calendar, local_zone);
    out.year = local.year;
    out.month = local.month;
    out.day = local.day;
    out.hour = local.hour;
    out.minute = local.minute;
    out.summary = text_property(event, ICAL_SUMMARY_PROPERTY);
    out.description = text_property(event, ICAL_DESCRIPTION_PROPERTY);
    out.location = text_property(event, ICAL_LOCATION_PROPERTY).value_or("");
    // libical keeps the place of this walk inside `event`, so nothing in the loop may start
    // another walk over the same event's properties. `partstat_of` looks only at the parameters of
    // one attendee.
    for (icalproperty* a = icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY); a;
         a = icalcomponent_get_next_property(event, ICAL_ATTENDEE_PROPERTY)) {
        persk::attendee_entry entry;
        entry.email = address_of(icalproperty_get_attendee(a));
        entry.responseStatus = answer_of(partstat_of(a));
        out.attendees.push_back(std::move(entry));
    }
    return out;
}

// The calendars of the parsed text: the root itself, or each calendar of a text that holds several.
std::vector<icalcomponent*> calendars_of(icalcomponent* root) {
    // A null root means that the parser produced no component at all.
    if (!root) throw read_error("the text is not iCalendar");
    const icalcomponent_kind kind = icalcomponent_isa(root);
    if (kind == ICAL_VCALENDAR_COMPONENT) return {root};
    if (kind != ICAL_XROOT_COMPONENT) throw read_error("the text holds no calendar");
    std::vector<icalcomponent*> found;
    for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(root, ICAL_ANY_COMPONENT)) {
        // `check_outline` tests only how the text begins, so a stray component after the first
        // calendar is caught here and refuses the whole text.
        if (icalcomponent_isa(c) != ICAL_VCALENDAR_COMPONENT) throw read_error("the text holds more than calendars");
        found.push_back(c);
    }
    if (found.empty()) throw read_error("the text holds no calendar");
    return found;
}

}  // namespace

// The comparison ignores case but wants the whole word: "Accepted" gives "attending", while
// "ACCEPTED " with a trailing space gives "unconfirmed".
std::string answer_of(std::string_view partstat) {
    std::string word(partstat);
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::toupper(c); });
    if (word == "ACCEPTED") return "attending";
    if (word == "TENTATIVE") return "tentative";
    if (word == "DECLINED") return "declined";
    return "unconfirmed";
}

std::vector<read_event> read_events(std::string_view raw, const std::string& local_zone) {
    if (raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);  // a byte-order mark some programs write
    // Repairing comes first so that the outline check and libical judge the same bytes. The copy
    // also supplies the terminating zero that the parser needs.
    const std::string text = valid_utf8(raw);
    check_outline(text);
    // Has to be set before parsing: with fatal errors on, libical aborts the process on input it
    // dislikes instead of returning.
    icalerror_set_errors_are_fatal(0);
    component_ptr root(icalparser_parse_string(text.c_str()));
    icalerror_clear_errno();
    std::vector<read_event> events;
    for (icalcomponent* calendar : calendars_of(root.get())) {
        // The place of this walk is kept inside `calendar`, so the loop body must not walk the
        // calendar's components itself.
        for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e;
             e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
            events.push_back(event_of(e, calendar, local_zone));
        }
    }
    return events;
}

}  // namespace dalvo::ical
