// Reading calendars with libical, inside the iCalendar plugin.
#include "dalvo/ical_read.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <deque>
#include <optional>
#include <memory>

#include <libical/ical.h>

#include "dalvo/ical_utf8.hpp"
#include "dalvo/ical_plugin/zones.hpp"

namespace dalvo::ical {

namespace {

// libical frees and prints components recursively: a hostile file nested deeply enough could
// exhaust the stack. Real calendars nest three levels (VCALENDAR, VEVENT, VALARM).
constexpr int deepest_nesting = 16;

bool starts_with_word(std::string_view line, std::string_view word) {
    if (line.size() < word.size()) return false;
    return std::equal(word.begin(), word.end(), line.begin(),
                      [](char a, char b) { return a == std::toupper(static_cast<unsigned char>(b)); });
}

std::string upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

// RFC 5545 3.1: a line break followed by a space or a tab continues the line. Unfolding comes
// first, before the text is checked as UTF-8, so that a fold inside a character joins it again.
// Bare line feeds are taken as line breaks too, as several programs write them.
std::string unfold(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    std::size_t at = 0;
    while (at < raw.size()) {
        const std::size_t end = raw.find('\n', at);
        if (end == std::string_view::npos) {
            out.append(raw.substr(at));
            break;
        }
        std::size_t line_end = end;
        if (line_end > at && raw[line_end - 1] == '\r') --line_end;
        out.append(raw.substr(at, line_end - at));
        at = end + 1;
        if (at < raw.size() && (raw[at] == ' ' || raw[at] == '\t')) {
            ++at;  // the continuation's first blank belongs to the fold
        } else {
            out += '\n';
        }
    }
    return out;
}

// The component and the property names an import reads; everything else (attachments, alarms,
// X- properties, ...) never reaches libical, whose reading of a very long line takes time that
// grows with the square of its length.
bool kept_component(std::string_view name, std::string_view parent) {
    if (name == "VCALENDAR") return parent.empty();
    if (name == "VEVENT" || name == "VTIMEZONE") return parent == "VCALENDAR";
    if (name == "STANDARD" || name == "DAYLIGHT") return parent == "VTIMEZONE";
    return false;
}

bool kept_property(std::string_view name, std::string_view component) {
    if (component == "VEVENT")
        return name == "DTSTART" || name == "SUMMARY" || name == "DESCRIPTION" || name == "LOCATION" ||
               name == "ATTENDEE";
    if (component == "VTIMEZONE") return name == "TZID";
    if (component == "STANDARD" || component == "DAYLIGHT")
        return name == "DTSTART" || name == "TZOFFSETFROM" || name == "TZOFFSETTO" || name == "RRULE" ||
               name == "RDATE" || name == "TZNAME";
    return false;
}

// The name of a BEGIN: or END: line's component, in capitals, without trailing blanks.
std::string component_name(std::string_view rest) {
    const std::size_t end = rest.find_last_not_of(" \t");
    return upper(rest.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

// The name a content line begins with: up to its first ";" or ":".
std::string_view name_of(std::string_view line) {
    return line.substr(0, std::min(line.find(';'), line.find(':')));
}

// Writes a BEGIN: or END: line over itself as libical knows them: in capitals, without blanks.
char* canonical(char* line, const char* word, const std::string& name) {
    const std::string written = word + name;  // never longer than the line it replaces
    std::copy(written.begin(), written.end(), line);
    line[written.size()] = '\0';
    return line;
}

// libical drops the blanks at the start and the end of a property's value; a text keeps them.
// They travel past it in a parameter of our own: "s" for a space and "t" for a tab, those of the
// start, "-", those of the end.
constexpr const char* blanks_parameter = "X-MERIVANE-BLANKS";

bool text_property_name(std::string_view name) {
    return name == "SUMMARY" || name == "DESCRIPTION" || name == "LOCATION";
}

// Where the value of a content line begins: after the first ":" outside a quoted parameter value.
std::size_t value_start(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ':' && !quoted) return i + 1;
    }
    return std::string_view::npos;
}

std::string blank_letters(std::string_view blanks) {
    std::string letters;
    for (char c : blanks) letters += c == '\t' ? 't' : 's';
    return letters;
}

// The line with its value's outer blanks noted in `blanks_parameter`; none when it has none.
std::optional<std::string> with_blanks_noted(std::string_view line) {
    const std::size_t start = value_start(line);
    if (start == std::string_view::npos) return std::nullopt;
    const std::string_view value = line.substr(start);
    const std::size_t first = value.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::nullopt;  // a blank text counts as none
    const std::size_t last = value.find_last_not_of(" \t");
    if (first == 0 && last + 1 == value.size()) return std::nullopt;
    const std::string_view name = name_of(line);
    return std::string(name) + ";" + blanks_parameter + "=" + blank_letters(value.substr(0, first)) + "-" +
           blank_letters(value.substr(last + 1)) + std::string(line.substr(name.size()));
}

// Checks the outline of the unfolded text: it must begin with BEGIN:VCALENDAR, close every
// component it opens, and nest no deeper than real calendars do. Gives the lines libical is to
// read, each ended by a NUL in place of its line break; lines rewritten on the way are kept in
// `rewritten`.
std::vector<char*> outline_and_keep(std::string& text, std::deque<std::string>& rewritten) {
    std::vector<char*> kept;
    std::vector<std::string> open;  // the components around the line, outermost first
    int dropped_depth = 0;          // how many of them are dropped (from the first dropped on)
    int components = 0;
    bool first_line = true;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        char* start = text.data() + at;
        if (end < text.size()) text[end] = '\0';
        at = end + 1;
        if (line.empty()) continue;
        if (first_line && !starts_with_word(line, "BEGIN:VCALENDAR"))
            throw read_error("the text does not begin a calendar");
        first_line = false;
        const bool begins = starts_with_word(line, "BEGIN:");
        const bool ends = starts_with_word(line, "END:");
        if (begins) {
            if (static_cast<int>(open.size()) >= deepest_nesting) throw read_error("components are nested too deeply");
            ++components;
            const std::string name = component_name(line.substr(6));
            const std::string parent = open.empty() ? std::string() : open.back();
            if (dropped_depth > 0 || !kept_component(name, parent)) ++dropped_depth;
            open.push_back(name);
            if (dropped_depth == 0) kept.push_back(canonical(start, "BEGIN:", name));
        } else if (ends) {
            if (open.empty()) throw read_error("a component ends that never began");
            if (component_name(line.substr(4)) != open.back()) throw read_error("a component ends inside another");
            if (dropped_depth == 0) kept.push_back(canonical(start, "END:", open.back()));
            open.pop_back();
            if (dropped_depth > 0) --dropped_depth;
        } else if (dropped_depth == 0 && !open.empty() && kept_property(upper(name_of(line)), open.back())) {
            std::optional<std::string> noted;
            if (open.back() == "VEVENT" && text_property_name(upper(name_of(line)))) noted = with_blanks_noted(line);
            if (noted) {
                rewritten.push_back(std::move(*noted));
                kept.push_back(rewritten.back().data());
            } else {
                kept.push_back(start);
            }
        }
    }
    if (components == 0) throw read_error("the text holds no calendar");
    if (!open.empty()) throw read_error("the calendar is cut short");
    return kept;
}

struct component_free {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using component_ptr = std::unique_ptr<icalcomponent, component_free>;

struct parser_free {
    void operator()(icalparser* p) const { icalparser_free(p); }
};

// The calendars of the kept lines, handed to libical one line at a time.
std::vector<component_ptr> parse(const std::vector<char*>& lines) {
    icalerror_set_errors_are_fatal(0);
    std::unique_ptr<icalparser, parser_free> parser(icalparser_new());
    std::vector<component_ptr> calendars;
    for (char* line : lines) {
        if (icalcomponent* done = icalparser_add_line(parser.get(), line)) calendars.emplace_back(done);
    }
    if (icalcomponent* left = icalparser_clean(parser.get())) calendars.emplace_back(left);
    icalerror_clear_errno();
    for (const component_ptr& calendar : calendars)
        if (icalcomponent_isa(calendar.get()) != ICAL_VCALENDAR_COMPONENT) throw read_error("the text holds no calendar");
    if (calendars.empty()) throw read_error("the text is not iCalendar");
    return calendars;
}

std::string text_of(const char* value) {
    return value ? std::string(value) : std::string();
}

// A text that is empty or only white space counts as none.
std::optional<std::string> text_property(icalcomponent* event, icalproperty_kind kind) {
    icalproperty* p = icalcomponent_get_first_property(event, kind);
    if (!p) return std::nullopt;
    const icalvalue* value = icalproperty_get_value(p);
    std::string text = value && icalvalue_isa(value) == ICAL_TEXT_VALUE ? text_of(icalvalue_get_text(value))
                                                                       : text_of(icalproperty_get_value_as_string(p));
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return std::nullopt;
    for (icalparameter* x = icalproperty_get_first_parameter(p, ICAL_X_PARAMETER); x;
         x = icalproperty_get_next_parameter(p, ICAL_X_PARAMETER)) {
        const char* name = icalparameter_get_xname(x);
        if (!name || std::string_view(name) != blanks_parameter) continue;
        const std::string letters = text_of(icalparameter_get_xvalue(x));
        const std::size_t dash = letters.find('-');
        if (dash == std::string::npos) break;
        auto blanks = [](std::string_view code) {
            std::string out;
            for (char c : code) out += c == 't' ? '\t' : ' ';
            return out;
        };
        text = blanks(std::string_view(letters).substr(0, dash)) + text + blanks(std::string_view(letters).substr(dash + 1));
        break;
    }
    return text;
}

std::string address_of(const char* value) {
    std::string address = text_of(value);
    if (starts_with_word(address, "MAILTO:")) address.erase(0, 7);
    return address;
}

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
    if (t.year < 1 || t.year > 9999 || t.month < 1 || t.day < 1 || !date.ok()) return false;
    return t.is_date || (t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59);
}

read_event event_of(icalcomponent* event, icalcomponent* calendar, const std::string& local_zone) {
    read_event out;
    icalproperty* start = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    if (!start) throw read_error("an event has no start that can be read");
    const icaltimetype when = icalproperty_get_dtstart(start);
    if (icaltime_is_null_time(when) || !is_calendar_time(when)) throw read_error("an event has no start that can be read");
    const char* zone = nullptr;
    if (icalparameter* tzid = icalproperty_get_first_parameter(start, ICAL_TZID_PARAMETER))
        zone = icalparameter_get_tzid(tzid);
    const wall_time local = local_start(when, zone, calendar, local_zone);
    out.year = local.year;
    out.month = local.month;
    out.day = local.day;
    out.hour = local.hour;
    out.minute = local.minute;
    out.summary = text_property(event, ICAL_SUMMARY_PROPERTY);
    out.description = text_property(event, ICAL_DESCRIPTION_PROPERTY);
    out.location = text_property(event, ICAL_LOCATION_PROPERTY).value_or("");
    for (icalproperty* a = icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY); a;
         a = icalcomponent_get_next_property(event, ICAL_ATTENDEE_PROPERTY)) {
        persk::attendee_entry entry;
        entry.email = address_of(icalproperty_get_attendee(a));
        entry.responseStatus = answer_of(partstat_of(a));
        out.attendees.push_back(std::move(entry));
    }
    return out;
}

}  // namespace

std::vector<read_event> read_events(std::string_view raw, const std::string& local_zone) {
    if (raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);  // a byte-order mark some programs write
    std::string text = valid_utf8(unfold(raw));
    std::deque<std::string> rewritten;
    const std::vector<char*> lines = outline_and_keep(text, rewritten);
    const std::vector<component_ptr> calendars = parse(lines);
    std::vector<read_event> events;
    for (const component_ptr& calendar : calendars) {
        for (icalcomponent* e = icalcomponent_get_first_component(calendar.get(), ICAL_VEVENT_COMPONENT); e;
             e = icalcomponent_get_next_component(calendar.get(), ICAL_VEVENT_COMPONENT)) {
            events.push_back(event_of(e, calendar.get(), local_zone));
        }
    }
    return events;
}

}  // namespace dalvo::ical
