// The per-user key behind platform::protect and the two places it is kept.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <sodium.h>

#include "platform/protect.hpp"

namespace platform::protect::keys {

using user_key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// A fresh random key. Throws protect_error when libsodium cannot start.
user_key make_key();
// The key as one line of base64 text, and back; a text of the wrong length or alphabet gives nothing.
std::string encode(const user_key& key);
std::optional<user_key> decode(std::string_view text);

// The Secret Service took longer than its time limit.
struct no_answer_in_time : protect_error {
    using protect_error::protect_error;
};

// The key kept in the Secret Service. With `create`, a missing key is made and stored first.
// Empty when there is none and `create` is off. Throws protect_error when the service does not
// answer or cannot store the key, no_answer_in_time when a call outlasts the time limit.
std::optional<user_key> from_secret_service(bool create);
void set_service_time_limit(std::chrono::milliseconds limit);

// The key kept in `file`. With `create`, a missing file is made (its folder 0700, the file 0600).
// Empty when there is none and `create` is off. Throws protect_error when it cannot be read or made.
std::optional<user_key> from_key_file(const std::filesystem::path& file, bool create);

// $XDG_CONFIG_HOME/Merivane/key, or ~/.config/Merivane/key.
std::filesystem::path default_key_file();

}  // namespace platform::protect::keys
