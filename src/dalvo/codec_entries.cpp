#include "dalvo/codec_entries.hpp"

#include <cstdint>

#include "dalvo/bounded_json.hpp"

namespace dalvo::codec {

namespace {

constexpr unsigned char break_code = 0xff;

// The head of an item: its major type and the number it carries (a length, a count or a value).
struct head {
    unsigned major = 0;
    std::uint64_t argument = 0;
    bool indefinite = false;
    std::size_t size = 0;  // bytes of the head itself
};

std::optional<head> read_head(std::string_view bytes, std::size_t at) {
    if (at >= bytes.size()) return std::nullopt;
    const auto first = static_cast<unsigned char>(bytes[at]);
    head h;
    h.major = first >> 5;
    const unsigned info = first & 0x1f;
    if (info < 24) {
        h.argument = info;
        h.size = 1;
    } else if (info <= 27) {
        const std::size_t length = std::size_t{1} << (info - 24);
        if (bytes.size() - at - 1 < length) return std::nullopt;
        for (std::size_t i = 0; i < length; ++i)
            h.argument = (h.argument << 8) | static_cast<unsigned char>(bytes[at + 1 + i]);
        h.size = 1 + length;
    } else if (info == 31) {
        h.indefinite = true;
        h.size = 1;
    } else {
        return std::nullopt;  // reserved
    }
    return h;
}

std::optional<std::size_t> length_at(std::string_view bytes, std::size_t at, std::size_t depth);

// The items of a list (or the keys and values of a map) that start at `at`: `count` of them, or,
// when `indefinite`, up to the break code. Returns the bytes they take.
std::optional<std::size_t> items_length(std::string_view bytes, std::size_t at, std::uint64_t count, bool indefinite,
                                        std::size_t depth) {
    std::size_t position = at;
    for (std::uint64_t read = 0; indefinite || read < count; ++read) {
        if (indefinite && position < bytes.size() && static_cast<unsigned char>(bytes[position]) == break_code)
            return position + 1 - at;
        const std::optional<std::size_t> length = length_at(bytes, position, depth);
        if (!length) return std::nullopt;
        position += *length;
    }
    return position - at;
}

std::optional<std::size_t> length_at(std::string_view bytes, std::size_t at, std::size_t depth) {
    const std::optional<head> h = read_head(bytes, at);
    if (!h) return std::nullopt;
    const std::size_t rest = bytes.size() - at - h->size;
    switch (h->major) {
        case 0:
        case 1:
            if (h->indefinite) return std::nullopt;
            return h->size;
        case 2:
        case 3: {
            if (!h->indefinite) {
                if (h->argument > rest) return std::nullopt;
                return h->size + static_cast<std::size_t>(h->argument);
            }
            // Chunks of the same kind, each of a given length, up to the break code.
            std::size_t position = at + 1;
            while (true) {
                if (position >= bytes.size()) return std::nullopt;
                if (static_cast<unsigned char>(bytes[position]) == break_code) return position + 1 - at;
                const std::optional<head> chunk = read_head(bytes, position);
                if (!chunk || chunk->major != h->major || chunk->indefinite) return std::nullopt;
                if (chunk->argument > bytes.size() - position - chunk->size) return std::nullopt;
                position += chunk->size + static_cast<std::size_t>(chunk->argument);
            }
        }
        case 4:
        case 5: {
            if (depth + 1 > deepest_nesting) return std::nullopt;
            // Every item takes a byte at least: a count beyond the bytes left cannot be met.
            if (!h->indefinite && h->argument > rest) return std::nullopt;
            const std::uint64_t count = h->major == 5 ? 2 * h->argument : h->argument;
            const std::optional<std::size_t> items = items_length(bytes, at + h->size, count, h->indefinite, depth + 1);
            if (!items) return std::nullopt;
            return h->size + *items;
        }
        case 6: {
            if (h->indefinite || depth + 1 > deepest_nesting) return std::nullopt;
            const std::optional<std::size_t> tagged = length_at(bytes, at + h->size, depth + 1);
            if (!tagged) return std::nullopt;
            return h->size + *tagged;
        }
        default:  // 7: simple values and floats; the break code is no item
            if (h->indefinite) return std::nullopt;
            return h->size;
    }
}

// One entry (a list's item, or a map's key and value) at `at`: its bytes, and whether `take`
// used it. Nothing when no whole entry starts there.
struct found_entry {
    std::size_t length = 0;
    bool taken = false;
};

std::optional<found_entry> entry_at(std::string_view bytes, std::size_t at, container kind, bool resynchronising,
                                    const entry_taker& take) {
    std::optional<value> key;
    std::size_t position = at;
    if (kind == container::map) {
        const std::optional<std::size_t> key_length = item_length(bytes, position);
        if (!key_length) return std::nullopt;
        key = read_item(bytes.substr(position, *key_length));
        if (!key) return std::nullopt;
        position += *key_length;
    }
    const std::optional<std::size_t> length = item_length(bytes, position);
    if (!length) return std::nullopt;
    std::optional<value> item = read_item(bytes.substr(position, *length));
    if (!item) return std::nullopt;
    position += *length;
    return found_entry{position - at, take(entry{key ? &*key : nullptr, *item, resynchronising})};
}

}  // namespace

std::optional<std::size_t> item_length(std::string_view bytes, std::size_t at) { return length_at(bytes, at, 0); }

std::optional<value> read_item(std::string_view bytes) {
    try {
        value result;
        bounded_parser<value> parser(result, deepest_nesting);
        if (!value::sax_parse(bytes.begin(), bytes.end(), &parser, nlohmann::detail::input_format_t::cbor, true))
            return std::nullopt;
        return result;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<read_report> read_entries(std::string_view bytes, container kind, const entry_taker& take,
                                        bool resynchronise) {
    read_report report;
    const unsigned wanted = kind == container::list ? 4 : 5;
    const std::optional<head> top = read_head(bytes, 0);
    const bool has_container = top && top->major == wanted;
    std::size_t at = has_container ? top->size : 0;
    if (has_container && !top->indefinite) report.declared = top->argument;
    if (!has_container) report.whole = false;
    bool ended = false;  // the break code of an indefinite container was met
    bool searching = !has_container;
    std::size_t taken = 0;
    while (at < bytes.size()) {
        if (has_container && top->indefinite && !searching &&
            static_cast<unsigned char>(bytes[at]) == break_code) {
            ended = true;
            ++at;
            break;
        }
        const std::optional<found_entry> found = entry_at(bytes, at, kind, searching, take);
        if (found && found->taken) {
            ++taken;
            at += found->length;
            searching = false;
            continue;
        }
        // A damaged entry, or one of a kind that cannot be used: it is lost alone, and the
        // reading goes on where the next usable entry starts.
        if (!searching) {
            ++report.lost;
            report.whole = false;
            if (!resynchronise) break;
            searching = true;
        }
        ++at;
    }
    if (searching || at < bytes.size()) report.whole = false;
    if (has_container && top->indefinite && !ended) report.whole = false;
    if (report.declared && *report.declared != taken) report.whole = false;
    report.read = taken;
    if (!has_container && taken == 0) return std::nullopt;
    return report;
}

}  // namespace dalvo::codec
