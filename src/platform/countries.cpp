/*
 * Answers country queries in both directions from two in-memory maps, filled together from the
 * system's iso-codes JSON on the first query. Both public functions go through the same cached
 * table and share one lookup helper, so an unknown key gives an empty optional, while an
 * unreadable or malformed file throws.
 */
#include "platform/countries.hpp"

#include <fstream>
#include <map>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace platform::countries {

namespace {

const char* iso_codes_file = "/usr/share/iso-codes/json/iso_3166-1.json";

struct table {
    std::map<std::string, std::string> name_by_code;
    std::map<std::string, std::string> code_by_name;
};

table read_table() {
    std::ifstream in(iso_codes_file);
    if (!in) throw std::runtime_error(std::string("cannot read ") + iso_codes_file);
    const auto document = nlohmann::json::parse(in);
    table out;
    for (const auto& entry : document.at("3166-1")) {
        auto code = entry.at("alpha_2").get<std::string>();
        auto name = entry.at("name").get<std::string>();
        // When a key repeats, emplace keeps the first entry and ignores the later one.
        out.name_by_code.emplace(code, name);
        out.code_by_name.emplace(name, code);
    }
    return out;
}

// Read once; a failed read throws and is tried again on the next call.
const table& countries() {
    // Simultaneous first callers wait for a single read, and the table is const afterwards, so
    // lookups need no lock.
    static const table loaded = read_table();
    return loaded;
}

// The match is exact: "de" finds nothing where "DE" does.
std::optional<std::string> lookup(const std::map<std::string, std::string>& map, const std::string& key) {
    auto found = map.find(key);
    if (found == map.end()) return std::nullopt;
    return found->second;
}

}  // namespace

std::optional<std::string> name_of(const std::string& code) { return lookup(countries().name_by_code, code); }

std::optional<std::string> code_of(const std::string& name) { return lookup(countries().code_by_name, name); }

}  // namespace platform::countries
