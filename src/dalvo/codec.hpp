// The values of the data files in CBOR, and back. Reading checks the kind of every field: what
// does not fit loses only itself (a record, an entry, a position). A damaged entry or a cut end
// loses only what it touches: the entries after it are still read. A damaged or hostile file
// cannot crash the program. Each reader can tell, through `report`, whether the file read whole.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "dalvo/codec_entries.hpp"
#include "dalvo/settings_record.hpp"
#include "persk/types.hpp"

namespace dalvo::codec {

std::string encode_events(const std::vector<persk::event_record>& events);
// Empty when the file holds no list and no record; records that do not fit are dropped one by one.
std::optional<std::vector<persk::event_record>> decode_events(const std::string& bytes,
                                                              read_report* report = nullptr);

std::string encode_settings(const settings_record& settings);
// How many positions, from the first, were read into `into` (up to 9); reading stops at the
// first position that does not fit or is damaged, and at a file that holds no list.
std::size_t decode_settings(const std::string& bytes, settings_record& into, read_report* report = nullptr);

std::string encode_alarms(const std::vector<persk::alarm_entry>& alarms);
std::optional<std::vector<persk::alarm_entry>> decode_alarms(const std::string& bytes, read_report* report = nullptr);

// Note lines are kept as byte strings.
std::string encode_notes(const persk::notes_book& notes);
std::optional<persk::notes_book> decode_notes(const std::string& bytes, read_report* report = nullptr);

// The two sign-ins, each the serialised form of its client's credentials, or none (0).
using sign_in = std::optional<std::string>;
std::string encode_auth(const sign_in& google, const sign_in& microsoft);
// The positions that could be read, from the first (at most 2).
std::vector<sign_in> decode_auth(const std::string& bytes);

}  // namespace dalvo::codec
