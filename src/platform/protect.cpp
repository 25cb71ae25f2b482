// auth.dat is sealed with libsodium's secretbox: a random nonce, then the encrypted text with its
// authentication tag. A blob that was changed, cut short or sealed with another key does not open.
#include "platform/protect.hpp"

#include <mutex>
#include <vector>

#include "platform/log.hpp"
#include "platform/protect_keys.hpp"

namespace platform::protect {

namespace {

constexpr size_t nonce_size = crypto_secretbox_NONCEBYTES;
constexpr size_t tag_size = crypto_secretbox_MACBYTES;

std::mutex mutex;
key_store chosen_store = key_store::automatic;
std::optional<std::filesystem::path> chosen_file;
// The key once found (the one that opened the saved data, or the one made to seal it), so a save
// seals with the key the next start will open with, and does not ask the Secret Service again.
std::optional<keys::user_key> known_key;
// The Secret Service did not answer in time this run: it is not waited for again.
bool service_silent = false;

void forget_key() {
    if (known_key) sodium_memzero(known_key->data(), known_key->size());
    known_key.reset();
    service_silent = false;
}

std::filesystem::path key_file() { return chosen_file ? *chosen_file : keys::default_key_file(); }

std::optional<keys::user_key> from_service(bool create) {
    if (service_silent) throw protect_error("the Secret Service did not answer earlier");
    try {
        return keys::from_secret_service(create);
    } catch (const keys::no_answer_in_time&) {
        service_silent = true;
        throw;
    }
}

// The key to seal with: from the chosen store, made there when missing. In the automatic choice
// the Secret Service comes first, and the key file stands in when it cannot give or keep a key.
keys::user_key sealing_key() {
    if (known_key) return *known_key;
    std::optional<keys::user_key> key;
    switch (chosen_store) {
        case key_store::secret_service:
            key = from_service(true);
            break;
        case key_store::key_file:
            key = keys::from_key_file(key_file(), true);
            break;
        case key_store::automatic:
            try {
                key = from_service(true);
            } catch (const protect_error& error) {
                platform::log::get("protect")->info("{}; the key file is used instead", error.what());
                key = keys::from_key_file(key_file(), true);
            }
            break;
    }
    if (!key) throw protect_error("no key could be had");
    known_key = key;
    return *key;
}

// The keys that may have sealed saved data, each store that is to be tried in turn: whichever
// store sealed it, its key is among them. A store that cannot be read is passed over.
std::vector<keys::user_key> opening_keys() {
    if (known_key) return {*known_key};
    std::vector<keys::user_key> found;
    auto log = platform::log::get("protect");
    auto add = [&](auto&& look_up) {
        try {
            if (auto key = look_up()) found.push_back(*key);
        } catch (const protect_error& error) {
            log->info("cannot open protected data with this key store: {}", error.what());
        }
    };
    if (chosen_store != key_store::key_file) add([] { return from_service(false); });
    if (chosen_store != key_store::secret_service) add([] { return keys::from_key_file(key_file(), false); });
    return found;
}

bool open_with(const keys::user_key& key, const std::string& blob, std::string& plain) {
    const auto* in = reinterpret_cast<const unsigned char*>(blob.data());
    plain.assign(blob.size() - nonce_size - tag_size, '\0');
    return crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), in + nonce_size,
                                      blob.size() - nonce_size, in, key.data()) == 0;
}

}  // namespace

std::string protect(const std::string& plain) {
    keys::user_key key;
    {
        std::lock_guard lock(mutex);
        key = sealing_key();
    }
    std::string blob(nonce_size + tag_size + plain.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(blob.data());
    randombytes_buf(out, nonce_size);
    crypto_secretbox_easy(out + nonce_size, reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), out,
                          key.data());
    sodium_memzero(key.data(), key.size());
    return blob;
}

std::optional<std::string> unprotect(const std::string& blob) {
    if (blob.size() < nonce_size + tag_size) return std::nullopt;
    std::lock_guard lock(mutex);
    std::vector<keys::user_key> candidates = opening_keys();
    std::optional<std::string> opened;
    for (keys::user_key& key : candidates) {
        std::string plain;
        if (!opened && open_with(key, blob, plain)) {
            opened = std::move(plain);
            known_key = key;
        } else {
            sodium_memzero(plain.data(), plain.size());
        }
        sodium_memzero(key.data(), key.size());
    }
    return opened;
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

void set_time_limit(std::chrono::milliseconds limit) { keys::set_service_time_limit(limit); }

}  // namespace platform::protect
