/*
 * Turns repetition texts into steps of years, months, days, hours and minutes, turns steps back
 * into spoken text, and tells whether the chime sounds at a minute. A text is first looked up
 * among the fixed choices and otherwise read as a rule, of which just the frequency and the
 * interval count. The chime follows `persk::bong`, which must match a rule's whole text.
 */
#include "dalvo/repetition.hpp"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "dalvo/whole_number.hpp"
#include "persk/persk.hpp"

namespace dalvo {

namespace {

// An empty text gives one empty piece, so the result is never empty and pieces[0] can be read
// unchecked.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find(separator, start);
        pieces.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

// Everything after the first six characters (not bytes) of a UTF-8 text.
std::string_view after_six_characters(std::string_view text) {
    int seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool starts_character = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        // The count is tested before it grows, so the seventh character is the first one returned:
        // "RRULE:FREQ=DAILY" leaves "FREQ=DAILY".
        if (starts_character && seen++ == 6) return text.substr(i);
    }
    return {};
}

persk::repeat_steps read_rule(std::string_view text) {
    std::string frequency;
    int step = 1;
    for (const std::string& parameter : split(after_six_characters(text), ';')) {
        std::vector<std::string> pieces = split(parameter, '=');
        // A text of six characters or fewer ends here too: nothing is left of it, and its single
        // empty piece has no equals sign.
        if (pieces.size() < 2) throw std::invalid_argument("not a repetition rule: \"" + std::string(text) + "\"");
        const std::string name = lower(pieces[0]);
        const std::string value = lower(pieces[1]);
        if (name == "freq") frequency = value;
        // COUNT is how many occurrences there are, not the distance between them.
        else if (name == "interval") step = parse_whole(value);
    }
    if (step <= 0) step = 1;
    if (frequency == "yearly") return {step, 0, 0, 0, 0};
    if (frequency == "monthly") return {0, step, 0, 0, 0};
    if (frequency == "daily") return {0, 0, step, 0, 0};
    if (frequency == "weekly") {
        // Weeks become days, so INTERVAL=2 gives 14; the check comes first because overflowing a
        // signed int is undefined.
        if (step > INT_MAX / 7) throw std::out_of_range("repetition step too large");
        return {0, 0, 7 * step, 0, 0};
    }
    // A rule without FREQ, or with a frequency not listed above, gives no steps, which freq_name
    // words as "Never."
    return {0, 0, 0, 0, 0};
}

}  // namespace

persk::repeat_steps get_repeat(const std::string& text) {
    // `slist` and `tlist` run in parallel: the steps of a choice stand at its own index, so both
    // must keep the same order.
    auto found = std::find(persk::slist.begin(), persk::slist.end(), text);
    if (found != persk::slist.end()) return persk::tlist[static_cast<std::size_t>(found - persk::slist.begin())];
    return read_rule(text);
}

persk::repeat_steps get_repeat(const byte_string& bytes) { return read_rule(bytes.bytes); }

std::string freq_name(const persk::repeat_steps& freq) {
    static const char* const units[] = {"year", "month", "day", "hour", "minute"};
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < freq.size(); ++i) {
        if (freq[i] <= 0) continue;
        parts.push_back(freq[i] == 1 ? std::string("1 ") + units[i]
                                     : std::to_string(freq[i]) + " " + units[i] + "s");
    }
    if (parts.empty()) return "Never.";
    std::string text = "Every " + parts[0];
    // Just the last part is joined with "and": {0, 0, 1, 2, 30} gives "Every 1 day, 2 hours and 30
    // minutes".
    for (std::size_t i = 1; i < parts.size(); ++i) text += (i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text;
}

std::string freq_name(const std::string& freq) {
    if (freq == "Never.") return freq;
    throw std::invalid_argument("not a repetition: \"" + freq + "\"");
}

std::string text_repeat(const persk::repeat_steps& what) { return freq_name(what); }
std::string text_repeat(const std::string& what) { return freq_name(what); }

const std::vector<std::string>& chime_rules() {
    static const std::vector<std::string> rules{"Never.", "Hourly.", "Every 15 minutes.", "Every 30 minutes.",
                                                "Only on the 45th minute."};
    return rules;
}

bool bong(int minute) {
    const std::string& rule = persk::bong;
    if (rule == "Hourly.") return minute == 0 || minute == 60;
    if (rule == "Every 15 minutes.") return minute == 0 || minute == 15 || minute == 30 || minute == 45;
    if (rule == "Every 30 minutes.") return minute == 0 || minute == 30;
    if (rule == "Only on the 45th minute.") return minute == 45;
    // "Never." ends here, and so does a text that is not among the chime rules.
    return false;
}

}  // namespace dalvo
