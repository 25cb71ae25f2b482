// Per-user protection of secrets at rest (auth.dat).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace platform::protect {

struct protect_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Encrypts with the user's key (made on first use): the key that opened the saved data this run,
// if any, so that the next start opens what this one seals. Throws protect_error when no key can
// be had.
std::string protect(const std::string& plain);
// Decrypts with whichever store's key sealed the blob; empty when the blob was tampered with,
// made with another key, or no key can be had.
std::optional<std::string> unprotect(const std::string& blob);

// Where the key is kept: the Secret Service when it answers and can keep one, else a file
// readable only by the user (automatic; opening tries both), or only the one store named.
enum class key_store { automatic, secret_service, key_file };
void use_key_store(key_store store);
// The key file (default: $XDG_CONFIG_HOME/Merivane/key, outside the data folder).
void set_key_file(const std::filesystem::path& file);
// How long any one call to the Secret Service may take (default 10 s; a prompt the user leaves
// open counts): after that it counts as not answering, and in the automatic choice the key file
// stands in, without asking the service again this run.
void set_time_limit(std::chrono::milliseconds limit);

}  // namespace platform::protect
