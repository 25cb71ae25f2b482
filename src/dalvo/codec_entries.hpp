// Reads the entries of a data file's list or map one at a time, so that damage loses only what it
// touches: a damaged entry or a cut end costs that entry, and the reading goes on at the next
// place where a usable entry starts.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace dalvo::codec {

// Maps keep the order in which their keys were written, so a record keeps its field order.
using value = nlohmann::ordered_json;

// Nesting deeper than any data file has is refused before the parser recurses into it, so a
// hostile file cannot exhaust the stack.
constexpr std::size_t deepest_nesting = 16;

// What reading a file found besides its values.
struct read_report {
    bool whole = true;                     // every byte read as the one value the file should hold, every entry used
    std::size_t read = 0;                  // entries used
    std::size_t lost = 0;                  // places where an entry was damaged or of the wrong kind
    std::optional<std::size_t> declared;   // entries the file's head announced
};

// The byte length of the one whole CBOR item that starts at `at`; nothing when the bytes there are
// cut short, use a reserved code, or nest deeper than `deepest_nesting`.
std::optional<std::size_t> item_length(std::string_view bytes, std::size_t at);

// One whole item of `bytes`, read within the nesting limit; nothing when it is no whole item.
std::optional<value> read_item(std::string_view bytes);

// An entry: a list's item, or a map's key and value. `take` uses it and says whether it could.
struct entry {
    value* key;               // maps only; else nullptr
    value& item;
    bool resynchronising;     // found while looking for the next usable entry after damage: be strict
};
using entry_taker = std::function<bool(entry)>;

enum class container { list, map };

// Hands every entry of the list or map that `bytes` should hold to `take`. An entry `take` cannot
// use is lost alone. After a damaged entry (or a damaged head) the reading looks for the next
// byte at which an entry starts that `take` can use, when `resynchronise` is on; when it is off,
// the reading ends there. Nothing when the file holds no such container and no usable entry.
std::optional<read_report> read_entries(std::string_view bytes, container kind, const entry_taker& take,
                                        bool resynchronise = true);

}  // namespace dalvo::codec
