// The per-user key behind platform::protect and the two places it is kept.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <sodium.h>

namespace platform::protect::keys {

using user_key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// A fresh random key. Throws protect_error when libsodium cannot start.
user_key make_key();
// The key as one line of base64 text, and back; a text of the wrong length or alphabet gives nothing.
std::string encode(const user_key& key);
std::optional<user_key> decode(std::string_view text);

// The key kept in the Secret Service. With `create`, a missing key is made and stored first.
// Empty when there is none and `create` is off. Throws protect_error when the service does not answer.
std::optional<user_key> from_secret_service(bool create);

// The key kept in `file`. With `create`, a missing file is made (its folder 0700, the file 0600).
// Empty when there is none and `create` is off. Throws protect_error when it cannot be read or made.
std::optional<user_key> from_key_file(const std::filesystem::path& file, bool create);

// $XDG_CONFIG_HOME/Merivane/key, or ~/.config/Merivane/key.
std::filesystem::path default_key_file();

}  // namespace platform::protect::keys
