/*
 * Turns the records of the data files into CBOR bytes and back, by way of a tree of values.
 * Writing builds the tree from small helpers and serialises it. Reading events, alarms and notes
 * runs through read_entries, which hands over one entry at a time; the helpers ending in _of
 * convert it and throw bad_value when a kind does not fit, so the callback can refuse that entry
 * alone. Settings are gathered first and converted by position, and sign-ins are parsed in one
 * piece with no search past damage. The helpers move texts out of the tree, so a value is
 * converted once and then discarded.
 */
#include "dalvo/codec.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

#include "dalvo/codec_entries.hpp"
#include "dalvo/stored_ranges.hpp"

namespace dalvo::codec {

namespace {

// A value of the wrong kind; caught where what it belongs to is dropped.
struct bad_value : std::runtime_error {
    bad_value() : std::runtime_error("value of the wrong kind") {}
};

// The one value of a file that is read whole (auth.dat once opened).
std::optional<value> parse(const std::string& bytes) { return read_item(bytes); }

std::string to_bytes(const value& v) {
    std::string bytes;
    value::to_cbor(v, bytes);
    return bytes;
}

// Texts and byte strings alike: both hold UTF-8 here.
std::string text_of(value& v) {
    // Moves the text out, which is why the value is taken by mutable reference; a second read of
    // the same value would not find the text again. Byte strings are copied instead.
    if (v.is_string()) return std::move(v.get_ref<std::string&>());
    if (v.is_binary()) {
        const auto& bytes = v.get_binary();
        return std::string(bytes.begin(), bytes.end());
    }
    throw bad_value();
}

// Gives a whole number that fits an int, or throws bad_value; floats and truth values are refused
// rather than converted.
int whole_of(const value& v) {
    // Unsigned numbers come first because is_number_integer is true for them as well. Read as
    // signed, 18446744073709551615 would turn into -1 and pass the range check below.
    if (v.is_number_unsigned()) {
        if (v.get<value::number_unsigned_t>() > static_cast<value::number_unsigned_t>(INT_MAX)) throw bad_value();
        return static_cast<int>(v.get<value::number_unsigned_t>());
    }
    if (v.is_number_integer()) {
        const auto n = v.get<value::number_integer_t>();
        if (n > INT_MAX || n < INT_MIN) throw bad_value();
        return static_cast<int>(n);
    }
    throw bad_value();
}

// Truth values, or the whole numbers that imported and pulled records hold.
bool flag_of(const value& v) {
    // Booleans need their own branch since whole_of refuses them. Among whole numbers 0 is false
    // and anything else that fits an int is true, so 2 reads as true.
    if (v.is_boolean()) return v.get<bool>();
    return whole_of(v) != 0;
}

// Hands back the same value once it is known to be an array, so callers can loop over it and move
// its items out.
value& list_of(value& v) {
    if (!v.is_array()) throw bad_value();
    return v;
}

// One item that is not a text makes the whole list fail, and with it the record or entry it
// belongs to.
std::vector<std::string> texts_of(value& v) {
    std::vector<std::string> texts;
    for (value& item : list_of(v)) texts.push_back(text_of(item));
    return texts;
}

// A link without an event id is written as the bare calendar id, not as a pair with 0. A pair
// [calendar, 0] that was read therefore comes back in the shorter form when written again.
value link_value(const persk::cloud_link& link) {
    if (!link.event_id) return link.calendar;
    return value::array({link.calendar, *link.event_id});
}

// A bare calendar id, a pair [calendar, event id] (the id 0 while no copy exists), or such a
// pair wrapped in a list of one.
persk::cloud_link link_of(value& v) {
    if (v.is_string() || v.is_binary()) return {text_of(v), std::nullopt};
    // Unwraps [[calendar, id]] by calling itself on the inner pair. The inner item must be an
    // array, so a list holding just a text falls through to the size check and is refused.
    if (v.is_array() && v.size() == 1 && v[0].is_array()) return link_of(v[0]);
    if (!v.is_array() || v.size() != 2) throw bad_value();
    persk::cloud_link link{text_of(v[0]), std::nullopt};
    // The 0 has to be recognised before text_of, which throws on numbers. Any other number in this
    // place reaches text_of, or fails in whole_of, and the link is refused.
    if (v[1].is_number_integer() && !v[1].is_boolean() && whole_of(v[1]) == 0) return link;
    link.event_id = text_of(v[1]);
    return link;
}

std::vector<persk::cloud_link> links_of(value& v) {
    std::vector<persk::cloud_link> links;
    for (value& item : list_of(v)) links.push_back(link_of(item));
    return links;
}

value links_value(const std::vector<persk::cloud_link>& links) {
    // Starts as an explicit array so that no links are written as an empty list. A default value
    // would stay null, which list_of refuses on reading.
    value list = value::array();
    for (const persk::cloud_link& link : links) list.push_back(link_value(link));
    return list;
}

// ---- events ----

constexpr std::array<const char*, 19> event_fields = {
    "year",     "month",     "day",  "hour", "minute", "category",  "alarmtype",    "reminders", "confirmed", "attenders",
    "location", "datestr",   "org",  "repeat", "text", "google_id", "microsoft_id", "gc",        "mc"};

value attendee_value(const persk::attendee_entry& a) {
    value entry = value::object();
    entry["email"] = a.email;
    entry["responseStatus"] = a.responseStatus;
    // The key is left out when self is not set, so that unset and false remain distinct after
    // reading back.
    if (a.self) entry["self"] = *a.self;
    return entry;
}

persk::attendee_entry attendee_of(value& v) {
    if (!v.is_object()) throw bad_value();
    auto email = v.find("email");
    auto answer = v.find("responseStatus");
    // Both texts are required; self may be absent, and keys with other names are ignored.
    if (email == v.end() || answer == v.end()) throw bad_value();
    persk::attendee_entry entry{text_of(*email), text_of(*answer), std::nullopt};
    auto self = v.find("self");
    if (self != v.end()) entry.self = flag_of(*self);
    return entry;
}

value record_value(const persk::event_record& r) {
    value record = value::object();
    // Works on the object's underlying sequence: emplace_back appends without the search for an
    // equal key that assigning by name would do. This relies on the names in event_fields being
    // distinct.
    value::object_t& fields = *record.get_ptr<value::object_t*>();
    fields.reserve(event_fields.size());
    // The index picks the name from event_fields. The calls must run from 0 upwards without a gap,
    // because field() expects to find each entry at that same position, and record_of uses the
    // same numbers.
    auto add = [&](std::size_t index, value v) { fields.emplace_back(event_fields[index], std::move(v)); };
    add(0, r.year);
    add(1, r.month);
    add(2, r.day);
    add(3, r.hour);
    add(4, r.minute);
    add(5, r.category);
    add(6, r.alarmtype);
    value reminders = value::array();
    for (bool flag : r.reminders) reminders.push_back(flag);
    add(7, std::move(reminders));
    add(8, r.confirmed);
    value attenders = value::array();
    for (const persk::attendee_entry& a : r.attenders) attenders.push_back(attendee_value(a));
    add(9, std::move(attenders));
    add(10, r.location);
    add(11, r.datestr);
    add(12, r.org);
    add(13, r.repeat);
    add(14, r.text);
    add(15, r.google_id);
    add(16, links_value(r.microsoft_id));
    add(17, links_value(r.gc));
    add(18, r.mc);
    return record;
}

// The field of that name; records are written in field order, so it is looked for at its own
// place first.
value& field(value& record, std::size_t index) {
    // The record must already be known to be an object, as record_of checks; otherwise get_ptr
    // gives null.
    value::object_t& entries = *record.get_ptr<value::object_t*>();
    const char* name = event_fields[index];
    // Goes through begin() because operator[] on this map looks up by key, not by position. If a
    // record has one extra key in front, "text" sits at 15 instead of 14, the names differ, and
    // the search by name below finds it.
    if (index < entries.size() && entries.begin()[static_cast<std::ptrdiff_t>(index)].first == name)
        return entries.begin()[static_cast<std::ptrdiff_t>(index)].second;
    auto found = entries.find(name);
    if (found == entries.end()) throw bad_value();
    return found->second;
}

// A category kept as a list stands for its first item.
std::string category_of(value& v) {
    // Further items are ignored. The check for an empty list comes before v[0], which must not be
    // used on an empty array.
    if (v.is_array()) {
        if (v.empty()) throw bad_value();
        return text_of(v[0]);
    }
    return text_of(v);
}

persk::repeat_steps repeat_of(value& v) {
    persk::repeat_steps steps{};
    // Older files hold the single number 0 for no repetition.
    if (!v.is_array()) {
        // A single number other than 0 has no meaning as a list of steps, so it costs the record.
        if (whole_of(v) != 0) throw bad_value();
        return steps;
    }
    // The number of steps must match exactly; a shorter or longer list is refused rather than
    // padded or cut.
    if (v.size() != steps.size()) throw bad_value();
    for (std::size_t i = 0; i < steps.size(); ++i) steps[i] = whole_of(v[i]);
    return steps;
}

// Builds a full record or throws: a missing field gets no default. Since the record is local, a
// failure halfway leaves nothing behind for the caller.
persk::event_record record_of(value& v) {
    if (!v.is_object()) throw bad_value();
    persk::event_record r;
    r.year = whole_of(field(v, 0));
    r.month = whole_of(field(v, 1));
    r.day = whole_of(field(v, 2));
    r.hour = whole_of(field(v, 3));
    r.minute = whole_of(field(v, 4));
    r.category = category_of(field(v, 5));
    r.alarmtype = text_of(field(v, 6));
    value& reminders = list_of(field(v, 7));
    // Lists of three and of four flags are both accepted and kept at their own length.
    if (reminders.size() != 3 && reminders.size() != 4) throw bad_value();
    for (const value& flag : reminders) r.reminders.push_back(flag_of(flag));
    r.confirmed = text_of(field(v, 8));
    for (value& attendee : list_of(field(v, 9))) r.attenders.push_back(attendee_of(attendee));
    r.location = text_of(field(v, 10));
    r.datestr = text_of(field(v, 11));
    r.org = text_of(field(v, 12));
    r.repeat = repeat_of(field(v, 13));
    r.text = text_of(field(v, 14));
    r.google_id = texts_of(field(v, 15));
    r.microsoft_id = links_of(field(v, 16));
    r.gc = links_of(field(v, 17));
    r.mc = texts_of(field(v, 18));
    return r;
}

// ---- settings ----

value calendars_value(const persk::calendar_choice& c) {
    // The inner value::array calls matter: the library takes a braced list of two-item lists that
    // each begin with a text for an object, and would write a map here instead of a list of pairs.
    return value::array({value::array({c.google.first, c.google.second}), value::array({c.outlook.first, c.outlook.second})});
}

persk::calendar_choice calendars_of(value& v) {
    auto pair_of = [](value& p) {
        // Each side is exactly a text followed by a list of texts.
        if (!p.is_array() || p.size() != 2) throw bad_value();
        return std::pair(text_of(p[0]), texts_of(p[1]));
    };
    if (v.size() != 2) throw bad_value();
    return {pair_of(v[0]), pair_of(v[1])};
}

double fraction_of(const value& v) {
    // A volume stored as the whole number 1 is accepted and becomes 1.0.
    if (v.is_number_float()) return v.get<double>();
    return whole_of(v);
}

// The head of a CBOR list of `length` items (major type 4), which the items then follow.
std::string list_head(std::uint64_t length) {
    // Uses the shortest form that holds the length: in the first byte itself below 24, else in 1,
    // 2, 4 or 8 bytes after it.
    std::string head;
    auto big_endian = [&](int bytes) {
        // Highest byte first; the cast keeps the low eight bits of each shift. For 300 (0x012c)
        // the shifts are 8 and 0, giving 01 2c, and the whole head is 99 01 2c.
        for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) head.push_back(static_cast<char>(length >> shift));
    };
    if (length < 24) {
        // A list of 3 gives the single byte 0x83. The length stays below 24, so it cannot spill
        // into the bits of the major type.
        head.push_back(static_cast<char>(0x80 | length));
    } else if (length <= 0xff) {
        head.push_back(static_cast<char>(0x98));
        big_endian(1);
    } else if (length <= 0xffff) {
        head.push_back(static_cast<char>(0x99));
        big_endian(2);
    } else if (length <= 0xffffffff) {
        head.push_back(static_cast<char>(0x9a));
        big_endian(4);
    } else {
        head.push_back(static_cast<char>(0x9b));
        big_endian(8);
    }
    return head;
}

}  // namespace

std::string encode_events(const std::vector<persk::event_record>& events) {
    // One record's values at a time, written after the list's head: the same bytes as the whole
    // list encoded at once, without holding every record's values in memory together.
    std::string bytes = list_head(events.size());
    // to_cbor appends to bytes. Exactly as many records must follow as the head announced, or
    // read_entries will report the file as not whole.
    for (const persk::event_record& record : events) value::to_cbor(record_value(record), bytes);
    return bytes;
}

namespace {

// What a read found, for a caller that asked; a file with nothing of its kind read no entry.
std::optional<read_report> tell(std::optional<read_report> found, read_report* report) {
    // Fills the report even when nothing was found, so a caller never sees stale contents, and
    // passes the result on unchanged.
    if (report) *report = found.value_or(read_report{false, 0, 0, std::nullopt});
    return found;
}

// Accepts three runs of digits joined by single colons. "2024:3:1" passes; "2024::1" fails because
// its second colon follows no digit, and "2024:3:" fails because it does not end in a number. The
// size of the numbers is not checked.
bool is_day_key(const std::string& key) {
    int numbers = 0;
    bool in_number = false;
    for (char c : key) {
        if (c >= '0' && c <= '9') {
            if (!in_number) ++numbers;
            in_number = true;
        } else if (c == ':' && in_number) {
            in_number = false;
        } else {
            return false;
        }
    }
    return numbers == 3 && in_number;
}

}  // namespace

std::optional<std::vector<persk::event_record>> decode_events(const std::string& bytes, read_report* report) {
    std::vector<persk::event_record> events;
    const auto found = tell(read_entries(bytes, container::list,
                                         [&](entry e) {
                                             // record_of finishes before anything is appended, so
                                             // a refused record leaves events as it was. The
                                             // handler takes std::exception to cover the library's
                                             // own errors besides bad_value. No stricter test is
                                             // needed while resynchronising: stray bytes would
                                             // have to form a map with all nineteen fields to
                                             // pass.
                                             try {
                                                 events.push_back(record_of(e.item));
                                                 return true;
                                             } catch (const std::exception&) {
                                                 return false;  // this record only is lost
                                             }
                                         }),
                            report);
    // Nothing at all differs from an empty vector, which means a list was there but gave no usable
    // record.
    if (!found) return std::nullopt;
    return events;
}

// The positions carry no names, so their order is the format: decode_settings takes them in the
// same sequence, and its limit of 9 has to follow any change in their number.
std::string encode_settings(const settings_record& s) {
    value list = value::array();
    list.push_back(s.clocks);
    // 0 stands for no main clock; reading tells it from a name by its kind.
    list.push_back(s.main_clock ? value(*s.main_clock) : value(0));
    list.push_back(s.show_seconds);
    list.push_back(s.format);
    list.push_back(s.alarmsound);
    list.push_back(s.bong);
    list.push_back(s.bongsound);
    list.push_back(s.appvolume);
    list.push_back(calendars_value(s.calendars));
    return to_bytes(list);
}

std::size_t decode_settings(const std::string& bytes, settings_record& into, read_report* report) {
    // Each position has its own kind: after a damaged one the reading stops rather than take the
    // next value for it.
    std::vector<value> list;
    const auto found = tell(read_entries(
                                bytes, container::list,
                                [&](entry e) {
                                    // Takes items of any kind; the kinds are checked below, where
                                    // the position of each is known.
                                    list.push_back(std::move(e.item));
                                    return true;
                                },
                                false),
                            report);
    if (!found) return 0;
    // Counts the positions converted so far and is also the index of the next one.
    std::size_t read = 0;
    try {
        auto next = [&]() -> value& {
            // A list that ends early stops the reading just as a wrong kind does. Four good
            // positions and no more give 4, and that shortness does not by itself clear
            // report->whole below.
            if (read >= list.size()) throw bad_value();
            return list[read];
        };
        // The comma makes the count rise after the assignment has succeeded. If the fourth
        // position, format, holds a text, whole_of throws while read is 3: format and the fields
        // after it keep what `into` held before.
        into.clocks = texts_of(next()), ++read;
        {
            value& v = next();
            // A text names the clock and 0 clears a name that `into` may already hold.
            if (v.is_string() || v.is_binary()) into.main_clock = text_of(v);
            else if (whole_of(v) == 0) into.main_clock.reset();
            else throw bad_value();
            ++read;
        }
        into.show_seconds = flag_of(next()), ++read;
        into.format = whole_of(next()), ++read;
        into.alarmsound = text_of(next()), ++read;
        into.bong = text_of(next()), ++read;
        into.bongsound = text_of(next()), ++read;
        into.appvolume = fraction_of(next()), ++read;
        into.calendars = calendars_of(next()), ++read;
    } catch (const bad_value&) {
        // The positions read so far stand.
    }
    // A position of the wrong kind is lost with those after it.
    if (report && read < std::min(list.size(), std::size_t{9})) report->whole = false;
    return read;
}

std::string encode_alarms(const std::vector<persk::alarm_entry>& alarms) {
    value list = value::array();
    for (const persk::alarm_entry& a : alarms) list.push_back(value::array({a.label, a.hour, a.minute, a.second}));
    return to_bytes(list);
}

std::optional<std::vector<persk::alarm_entry>> decode_alarms(const std::string& bytes, read_report* report) {
    std::vector<persk::alarm_entry> alarms;
    const auto found = tell(read_entries(bytes, container::list,
                                         [&](entry e) {
                                             try {
                                                 value& item = e.item;
                                                 // Exactly label, hour, minute and second; the size
                                                 // is checked before the items are indexed.
                                                 if (!item.is_array() || item.size() != 4) throw bad_value();
                                                 persk::alarm_entry alarm{text_of(item[0]), whole_of(item[1]),
                                                                          whole_of(item[2]), whole_of(item[3])};
                                                 // After damage only a time of day counts as an alarm.
                                                 if (e.resynchronising && !is_time_of_day(alarm)) return false;
                                                 // In an undamaged stretch the three numbers are
                                                 // taken as they stand, needing just to fit an int.
                                                 alarms.push_back(std::move(alarm));
                                                 return true;
                                             } catch (const std::exception&) {
                                                 return false;
                                             }
                                         }),
                            report);
    if (!found) return std::nullopt;
    return alarms;
}

std::string encode_notes(const persk::notes_book& notes) {
    value book = value::object();
    for (const auto& [day, lines] : notes) {
        value list = value::array();
        // Copies the bytes of the line into a CBOR byte string; texts_of accepts that kind as well
        // as text when reading.
        for (const std::string& line : lines) list.push_back(value::binary(std::vector<std::uint8_t>(line.begin(), line.end())));
        book[day] = std::move(list);
    }
    return to_bytes(book);
}

std::optional<persk::notes_book> decode_notes(const std::string& bytes, read_report* report) {
    persk::notes_book notes;
    const auto found = tell(read_entries(bytes, container::map,
                                         [&](entry e) {
                                             try {
                                                 // The key pointer is set because the container asked
                                                 // for is a map. A key of another kind loses this
                                                 // pair alone.
                                                 if (!e.key->is_string()) return false;
                                                 std::string& day = e.key->get_ref<std::string&>();
                                                 // After damage only a day's key ("2024:3:1") starts a day.
                                                 if (e.resynchronising && !is_day_key(day)) return false;
                                                 // The right side is evaluated first, so if a line is
                                                 // not a text the exception leaves notes untouched
                                                 // and no empty day appears. A day that occurs twice
                                                 // keeps the lines read last.
                                                 notes[std::move(day)] = texts_of(e.item);
                                                 return true;
                                             } catch (const std::exception&) {
                                                 return false;
                                             }
                                         }),
                            report);
    if (!found) return std::nullopt;
    return notes;
}

std::string encode_auth(const sign_in& google, const sign_in& microsoft) {
    auto item = [](const sign_in& s) {
        // A missing sign-in still takes its place as 0, so the second one cannot slide into the
        // first position.
        return s ? value::binary(std::vector<std::uint8_t>(s->begin(), s->end())) : value(0);
    };
    return to_bytes(value::array({item(google), item(microsoft)}));
}

std::vector<sign_in> decode_auth(const std::string& bytes) {
    std::vector<sign_in> read;
    // The bytes must be one whole item with nothing after it; a cut file gives an empty result
    // here, not the sign-ins before the cut.
    std::optional<value> file = parse(bytes);
    if (!file || !file->is_array()) return read;
    try {
        // Stops at the first position of the wrong kind and keeps those before it, so the length
        // of the result tells how far the reading got. An element without a value means that no
        // sign-in was stored there, and items past the second are ignored.
        for (std::size_t i = 0; i < 2 && i < file->size(); ++i) {
            value& v = (*file)[i];
            if (v.is_binary() || v.is_string()) read.emplace_back(text_of(v));
            else if (whole_of(v) == 0) read.emplace_back(std::nullopt);
            else throw bad_value();
        }
    } catch (const bad_value&) {
    }
    return read;
}

}  // namespace dalvo::codec
