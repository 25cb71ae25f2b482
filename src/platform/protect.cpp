// auth.dat is sealed with libsodium's secretbox: a random nonce, then the encrypted text with its
// authentication tag. A blob that was changed, cut short or sealed with another key does not open.
#include "platform/protect.hpp"

#include <mutex>

#include "platform/log.hpp"
#include "platform/protect_keys.hpp"

namespace platform::protect {

namespace {

constexpr size_t nonce_size = crypto_secretbox_NONCEBYTES;
constexpr size_t tag_size = crypto_secretbox_MACBYTES;

std::mutex mutex;
key_store chosen_store = key_store::automatic;
std::optional<std::filesystem::path> chosen_file;
// The key once found, so a save does not ask the Secret Service again.
std::optional<keys::user_key> known_key;

void forget_key() {
    if (known_key) sodium_memzero(known_key->data(), known_key->size());
    known_key.reset();
}

std::filesystem::path key_file() { return chosen_file ? *chosen_file : keys::default_key_file(); }

// The user's key from the chosen store; with `create`, made there when missing.
std::optional<keys::user_key> user_key(bool create) {
    std::lock_guard lock(mutex);
    if (known_key) return known_key;
    auto log = platform::log::get("protect");
    std::optional<keys::user_key> key;
    switch (chosen_store) {
        case key_store::secret_service:
            key = keys::from_secret_service(create);
            break;
        case key_store::key_file:
            key = keys::from_key_file(key_file(), create);
            break;
        case key_store::automatic:
            try {
                key = keys::from_secret_service(create);
            } catch (const protect_error& error) {
                log->info("{}; the key file is used instead", error.what());
                key = keys::from_key_file(key_file(), create);
            }
            break;
    }
    if (key) known_key = key;
    return key;
}

}  // namespace

std::string protect(const std::string& plain) {
    auto key = user_key(true);
    if (!key) throw protect_error("no key could be had");
    std::string blob(nonce_size + tag_size + plain.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(blob.data());
    randombytes_buf(out, nonce_size);
    crypto_secretbox_easy(out + nonce_size, reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), out,
                          key->data());
    sodium_memzero(key->data(), key->size());
    return blob;
}

std::optional<std::string> unprotect(const std::string& blob) {
    if (blob.size() < nonce_size + tag_size) return std::nullopt;
    std::optional<keys::user_key> key;
    try {
        key = user_key(false);
    } catch (const protect_error& error) {
        platform::log::get("protect")->info("cannot open protected data: {}", error.what());
        return std::nullopt;
    }
    if (!key) return std::nullopt;
    const auto* in = reinterpret_cast<const unsigned char*>(blob.data());
    std::string plain(blob.size() - nonce_size - tag_size, '\0');
    int opened = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), in + nonce_size,
                                            blob.size() - nonce_size, in, key->data());
    sodium_memzero(key->data(), key->size());
    if (opened != 0) return std::nullopt;
    return plain;
}

void use_key_store(key_store store) {
    std::lock_guard lock(mutex);
    chosen_store = store;
    forget_key();
}

void set_key_file(const std::filesystem::path& file) {
    std::lock_guard lock(mutex);
    chosen_file = file;
    forget_key();
}

}  // namespace platform::protect
