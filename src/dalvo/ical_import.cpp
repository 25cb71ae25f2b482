#include "dalvo/ical_import.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

#include "dalvo/event_record.hpp"
#include "persk/persk.hpp"
#include "platform/timezones.hpp"
#include "platform/windows_zones.hpp"

namespace dalvo::ical {

namespace {

// Events handed to the reader at once.
constexpr std::size_t batch_events = 500;
// Real calendars nest three levels (VCALENDAR, VEVENT, VALARM).
constexpr std::size_t deepest_nesting = 16;
// No property name comes near this; a longer one is no line the import reads.
constexpr std::size_t longest_name = 64;

std::string upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

// The logical lines of a calendar file (RFC 5545 3.1: a line break followed by a space or a tab
// continues the line), read a piece at a time. A line is kept only when `wanted` says so of its
// name (upper-cased, up to its first ";" or ":"); the others are passed over without being kept.
// Bare line feeds count as line breaks, as several programs write them.
class line_source {
public:
    explicit line_source(const std::filesystem::path& file) : in_(file, std::ios::binary) {
        if (!in_) throw read_error("the file cannot be opened");
    }

    // False at the end of the file. Empty lines are skipped.
    bool next(std::string& line, const std::function<bool(std::string_view name)>& wanted) {
        for (;;) {
            line.clear();
            std::string name;
            bool named = false, kept = true, any = false;
            for (;;) {
                const int c = get();
                if (c == end_of_file) break;
                any = true;
                if (c == '\n') {
                    if (kept && !line.empty() && line.back() == '\r') line.pop_back();
                    const int after = peek();
                    if (after == ' ' || after == '\t') {
                        get();  // the continuation's first blank belongs to the fold
                        continue;
                    }
                    break;
                }
                if (!named) {
                    if (c == ';' || c == ':') {
                        named = true;
                        kept = wanted(upper(name));
                        if (!kept) line.clear();
                    } else if (name.size() >= longest_name) {
                        named = true;
                        kept = false;
                        line.clear();
                    } else {
                        name += static_cast<char>(c);
                    }
                }
                if (kept) {
                    line += static_cast<char>(c);
                    if (first_line_) check_first_line(line);
                }
            }
            if (!any) return false;
            if (!kept || line.empty()) {
                if (!kept && first_line_) throw read_error("the text does not begin a calendar");
                continue;
            }
            if (!named) {  // a line without a name's end: no content line
                if (first_line_) check_first_line(line, true);
                continue;
            }
            first_line_ = false;
            return true;
        }
    }

private:
    static constexpr int end_of_file = -1;

    // The first line must begin a calendar: told as soon as its first characters are read, so
    // that a file that is no calendar (or a device without end) is not read on.
    void check_first_line(const std::string& line, bool whole = false) {
        static const std::string begin = "BEGIN:VCALENDAR";
        const std::size_t n = std::min(line.size(), begin.size());
        if (upper(std::string_view(line).substr(0, n)) != begin.substr(0, n) || (whole && n < begin.size()))
            throw read_error("the text does not begin a calendar");
    }

    bool fill() {
        if (!in_) return false;
        in_.read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        size_ = static_cast<std::size_t>(in_.gcount());
        at_ = 0;
        if (in_.bad()) throw read_error("the file cannot be read");
        if (!started_ && size_ >= 3 && std::string_view(buffer_.data(), 3) == "\xEF\xBB\xBF")
            at_ = 3;  // a byte-order mark some programs write
        started_ = true;
        return size_ > at_;
    }
    int peek() {
        if (at_ >= size_ && !fill()) return end_of_file;
        return static_cast<unsigned char>(buffer_[at_]);
    }
    int get() {
        const int c = peek();
        if (c != end_of_file) ++at_;
        return c;
    }

    std::ifstream in_;
    std::array<char, 1 << 16> buffer_{};
    std::size_t at_ = 0, size_ = 0;
    bool started_ = false;
    bool first_line_ = true;
};

// The name a content line begins with: up to its first ";" or ":".
std::string_view name_of_line(std::string_view line) { return line.substr(0, std::min(line.find(';'), line.find(':'))); }

// The properties of an event that the import reads.
bool event_property(std::string_view name) {
    return name == "DTSTART" || name == "SUMMARY" || name == "DESCRIPTION" || name == "LOCATION" ||
           name == "ATTENDEE";
}

// The outline of a calendar file, followed line by line: the components around the line.
class outline {
public:
    // Takes a BEGIN: or END: line; false for any other.
    bool take(const std::string& line) {
        const std::string word = upper(std::string_view(line).substr(0, std::min<std::size_t>(line.size(), 6)));
        if (word.starts_with("BEGIN:")) {
            if (open_.size() >= deepest_nesting) throw read_error("components are nested too deeply");
            const std::string name = component(line.substr(6));
            if (open_.empty() && name != "VCALENDAR") throw read_error("the text holds no calendar");
            if (open_.empty()) ++calendars_;
            open_.push_back(name);
            return true;
        }
        if (word.starts_with("END:")) {
            if (open_.empty()) throw read_error("a component ends that never began");
            if (component(line.substr(4)) != open_.back()) throw read_error("a component ends inside another");
            open_.pop_back();
            return true;
        }
        return false;
    }
    void finish() const {
        if (calendars_ == 0) throw read_error("the text holds no calendar");
        if (!open_.empty()) throw read_error("the calendar is cut short");
    }
    std::size_t depth() const { return open_.size(); }
    // The component at `level` (0: the calendar); empty when the line is not that deep.
    std::string at(std::size_t level) const { return level < open_.size() ? open_[level] : std::string(); }

private:
    static std::string component(std::string_view rest) {
        const std::size_t end = rest.find_last_not_of(" \t");
        return upper(rest.substr(0, end == std::string_view::npos ? 0 : end + 1));
    }
    std::vector<std::string> open_;
    std::size_t calendars_ = 0;
};

// A zone's name as a TZID writes it, without quotes or a leading "/" (a globally unique name).
std::string zone_text(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (!value.empty() && value.front() == '/') value.remove_prefix(1);
    return std::string(value);
}

// The zone a start names: its TZID parameter's value; empty when it names none.
std::string zone_named(std::string_view line) {
    const std::string params = upper(line.substr(0, line.find(':')));
    const std::size_t at = params.find(";TZID=");
    if (at == std::string::npos) return {};
    std::string_view value = line.substr(at + 6);
    const std::size_t end = value.starts_with('"') ? value.find('"', 1) + 1 : std::min(value.find(';'), value.find(':'));
    return zone_text(value.substr(0, end));
}

// The zone is known without the file's own definition of it.
bool known_zone(const std::string& name) {
    if (platform::tz::is_zone(name)) return true;
    const std::optional<std::string> windows = platform::tz::zone_of_windows_name(name);
    return windows && platform::tz::is_zone(*windows);
}

}  // namespace

std::vector<persk::event_record> records_of(const std::vector<read_event>& events) {
    std::vector<persk::event_record> records;
    records.reserve(events.size());
    unfit_log refused("the import");
    for (const read_event& e : events) {
        // A start moved from its zone to ours may leave the calendar's years; it has no record.
        if (const std::optional<std::string> fault = start_fault(e.year, e.month, e.day, e.hour, e.minute)) {
            refused.add(*fault);
            continue;
        }
        new_event_options options;
        options.location = e.location;
        records.push_back(new_event(e.year, e.month, e.day, e.hour, e.minute, "imported calendar", persk::tlist[0],
                                    e.description.value_or(e.summary.value_or("")), "None.",
                                    std::vector<bool>(4, false), e.attendees, "", "attending", options));
    }
    return records;
}

std::vector<persk::event_record> import_records(const std::filesystem::path& file, const std::string& local_zone) {
    std::vector<persk::event_record> records;
    // Of the calendar being read: its time zones so far (their lines, and the names they define).
    std::string zones;
    std::set<std::string> defined;
    // Events naming a zone the calendar has not defined yet wait for its end, in their places.
    struct waiting {
        std::size_t place;
        std::string events;
    };
    std::vector<waiting> waiting_batches;
    std::string batch;
    std::size_t in_batch = 0;
    bool batch_waits = false;

    auto records_from = [&](const std::string& events) {
        return records_of(read_events("BEGIN:VCALENDAR\r\n" + zones + events + "END:VCALENDAR\r\n", local_zone));
    };
    auto flush = [&] {
        if (in_batch == 0) return;
        if (batch_waits) {
            waiting_batches.push_back({records.size(), std::move(batch)});
        } else {
            std::vector<persk::event_record> built = records_from(batch);
            records.insert(records.end(), std::make_move_iterator(built.begin()), std::make_move_iterator(built.end()));
        }
        batch.clear();
        in_batch = 0;
        batch_waits = false;
    };
    auto end_calendar = [&] {
        flush();
        // From the last, so that each goes in at the place it was read.
        for (auto w = waiting_batches.rbegin(); w != waiting_batches.rend(); ++w) {
            std::vector<persk::event_record> built = records_from(w->events);
            records.insert(records.begin() + static_cast<std::ptrdiff_t>(w->place),
                           std::make_move_iterator(built.begin()), std::make_move_iterator(built.end()));
        }
        waiting_batches.clear();
        zones.clear();
        defined.clear();
    };

    line_source lines(file);
    outline where;
    std::string line;
    // Lines of an event itself, not of a component inside it (an alarm).
    auto in_event = [&] { return where.depth() == 2 && where.at(1) == "VEVENT"; };
    auto in_zone = [&] { return where.depth() >= 2 && where.at(1) == "VTIMEZONE"; };
    while (lines.next(line, [&](std::string_view name) {
        return name == "BEGIN" || name == "END" || in_zone() || (in_event() && event_property(name));
    })) {
        const bool was_in_event = in_event(), was_in_zone = in_zone();
        const std::size_t was_depth = where.depth();
        const bool structure = where.take(line);
        if (was_in_zone || in_zone()) {
            zones.append(line).append("\r\n");
            if (!structure && where.depth() == 2 && upper(name_of_line(line)) == "TZID")
                defined.insert(zone_text(std::string_view(line).substr(line.find(':') + 1)));
            continue;
        }
        if (!structure) {
            if (was_in_event) {
                batch.append(line).append("\r\n");
                if (upper(name_of_line(line)) == "DTSTART") {
                    const std::string zone = zone_named(line);
                    if (!zone.empty() && !defined.count(zone) && !known_zone(zone)) batch_waits = true;
                }
            }
            continue;
        }
        if (in_event() && was_depth == 1) {
            batch.append("BEGIN:VEVENT\r\n");
        } else if (was_in_event && where.depth() == 1) {
            batch.append("END:VEVENT\r\n");
            if (++in_batch == batch_events) flush();
        } else if (where.depth() == 0) {
            end_calendar();
        }
    }
    where.finish();
    return records;
}

void append_to_store(std::vector<persk::event_record> records) {
    drop_unfit_records(records, "the import");
    std::lock_guard lock(persk::events_mutex);
    persk::events.insert(persk::events.end(), std::make_move_iterator(records.begin()),
                         std::make_move_iterator(records.end()));
}

}  // namespace dalvo::ical
