/*
 * Makes the user's key and turns it into base64 text and back, the form both key stores keep.
 * Making and decoding each start libsodium first, which may be repeated without harm.
 */
#include "platform/protect.hpp"
#include "platform/protect_keys.hpp"

namespace platform::protect::keys {

namespace {

void start_sodium() {
    if (sodium_init() < 0) throw protect_error("the cipher library could not be started");
}

}  // namespace

user_key make_key() {
    start_sodium();
    user_key key;
    crypto_secretbox_keygen(key.data());
    return key;
}

std::string encode(const user_key& key) {
    std::string text(sodium_base64_ENCODED_LEN(key.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), key.data(), key.size(), sodium_base64_VARIANT_ORIGINAL);
    // The macro's length counts the closing NUL: 45 for a 32-byte key, cut here to 44.
    text.resize(text.find('\0'));
    return text;
}

std::optional<user_key> decode(std::string_view text) {
    start_sodium();
    user_key key;
    size_t length = 0;
    const char* end = nullptr;
    // Whitespace is skipped, so the key file's newline passes; `end` catches trailing characters
    // that decoding stopped at.
    if (sodium_base642bin(key.data(), key.size(), text.data(), text.size(), " \t\r\n", &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length != key.size() || end != text.data() + text.size()) {
        sodium_memzero(key.data(), key.size());
        return std::nullopt;
    }
    return key;
}

}  // namespace platform::protect::keys
