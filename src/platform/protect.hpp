// Per-user protection of secrets at rest (auth.dat).
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace platform::protect {

struct protect_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Encrypts with the user's key (made on first use). Throws protect_error when no key can be had.
std::string protect(const std::string& plain);
// Decrypts; empty when the blob was tampered with, made with another key, or no key can be had.
std::optional<std::string> unprotect(const std::string& blob);

// Where the key is kept: the Secret Service when it answers, else a file readable only by the user.
enum class key_store { automatic, secret_service, key_file };
void use_key_store(key_store store);
// The key file (default: $XDG_CONFIG_HOME/Merivane/key, outside the data folder).
void set_key_file(const std::filesystem::path& file);

}  // namespace platform::protect
