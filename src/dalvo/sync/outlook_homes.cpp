/*
 * Keeps a map from event id to the account and calendar the event was read from, loaded from a
 * CBOR file and written back grouped by home. `set` and `keep_only` raise `changed_` only when an
 * entry is added, differs or goes, and `save` writes only while that flag is up.
 */
#include "dalvo/sync/outlook_homes.hpp"

#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "dalvo/data_folder.hpp"
#include "platform/log.hpp"
#include "platform/paths.hpp"

namespace dalvo {

namespace {

std::filesystem::path homes_file() { return data_folder() / outlook_homes::file_name; }

bool is_text(const nlohmann::json& value) { return value.is_string(); }

}  // namespace

// The file: a list of [account, calendar, [event ids]], one entry per home.
outlook_homes outlook_homes::load() {
    outlook_homes read;
    const std::filesystem::path file = homes_file();
    std::error_code missing;
    // With the error code passed in, a check that itself fails counts as a missing file instead of
    // throwing.
    if (!std::filesystem::exists(file, missing)) return read;
    try {
        const std::string bytes = platform::paths::read_file(file);
        const nlohmann::json all = nlohmann::json::from_cbor(bytes);
        if (!all.is_array()) throw std::runtime_error("not a list");
        for (const nlohmann::json& entry : all) {
            if (!entry.is_array() || entry.size() != 3 || !is_text(entry[0]) || !is_text(entry[1]) ||
                !entry[2].is_array())
                throw std::runtime_error("an entry that is not [account, calendar, ids]");
            const outlook_home home{entry[0].get<std::string>(), entry[1].get<std::string>()};
            for (const nlohmann::json& id : entry[2]) {
                if (!is_text(id)) throw std::runtime_error("an event id that is not a text");
                // An id listed under two homes ends with the later one.
                read.homes_[id.get<std::string>()] = home;
            }
        }
    } catch (const std::exception& failure) {
        // Copies of unknown home are only ever kept, or read one by one.
        platform::log::get("sync")->warn("{} does not read; the calendars of the Outlook records are not known: {}",
                                         file_name, failure.what());
        // Entries read before the fault go too, so a damaged file never yields half a map.
        // `changed_` is still false, so `save` leaves that file in place until a home is set.
        read.homes_.clear();
    }
    return read;
}

void outlook_homes::save() {
    if (!changed_) return;
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> grouped;
    // Both maps are ordered, so the same homes are written in the same order.
    for (const auto& [id, home] : homes_) grouped[{home.account, home.calendar}].push_back(id);
    nlohmann::json all = nlohmann::json::array();
    for (auto& [home, ids] : grouped) all.push_back({home.first, home.second, std::move(ids)});
    const std::vector<std::uint8_t> bytes = nlohmann::json::to_cbor(all);
    platform::paths::write_file_atomically(homes_file(), std::string(bytes.begin(), bytes.end()));
    // Lowered only after the write: if writing throws, the next `save` tries again.
    changed_ = false;
}

std::optional<outlook_home> outlook_homes::of(const std::string& event_id) const {
    const auto found = homes_.find(event_id);
    if (found == homes_.end()) return std::nullopt;
    return found->second;
}

void outlook_homes::set(const std::string& event_id, const outlook_home& home) {
    // An entry already there is left untouched by `try_emplace`, so its old home can still be
    // compared.
    auto [at, added] = homes_.try_emplace(event_id, home);
    if (!added && at->second == home) return;
    at->second = home;
    changed_ = true;
}

void outlook_homes::keep_only(const std::set<std::string>& linked) {
    changed_ |= std::erase_if(homes_, [&](const auto& entry) { return !linked.count(entry.first); }) > 0;
}

}  // namespace dalvo
