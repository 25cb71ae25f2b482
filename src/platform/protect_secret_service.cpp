// The user's key in the Secret Service (GNOME Keyring, KWallet), under a schema of ours.
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <libsecret/secret.h>

#include "platform/protect.hpp"
#include "platform/protect_keys.hpp"

namespace platform::protect::keys {

namespace {

const SecretSchema* schema() {
    static const SecretSchema ours = [] {
        SecretSchema made{};
        made.name = "org.merivane.UserKey";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0] = {"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return &ours;
}

constexpr const char* purpose = "saved sign-ins";

[[noreturn]] void no_answer(GError* error) {
    std::string why = error ? error->message : "unknown failure";
    g_clear_error(&error);
    throw protect_error("the Secret Service did not answer: " + why);
}

// Two processes finding no key at once would each store one of their own, and one of them
// would go on with a key that is no longer kept. A lock beside the key file makes them take turns.
class creation_lock {
public:
    creation_lock() {
        auto folder = default_key_file().parent_path();
        std::error_code ignored;
        std::filesystem::create_directories(folder.parent_path(), ignored);
        ::mkdir(folder.c_str(), 0700);
        fd_ = ::open((folder / "key.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~creation_lock() {
        if (fd_ >= 0) ::close(fd_);
    }
    creation_lock(const creation_lock&) = delete;
    creation_lock& operator=(const creation_lock&) = delete;

private:
    int fd_ = -1;
};

std::optional<user_key> look_up() {
    GError* error = nullptr;
    gchar* text = secret_password_lookup_sync(schema(), nullptr, &error, "purpose", purpose, nullptr);
    if (error) no_answer(error);
    if (!text) return std::nullopt;
    auto key = decode(text);
    secret_password_free(text);
    if (!key) throw protect_error("the key kept in the Secret Service is damaged");
    return key;
}

}  // namespace

std::optional<user_key> from_secret_service(bool create) {
    if (auto key = look_up()) return key;
    if (!create) return std::nullopt;

    creation_lock lock;
    if (auto key = look_up()) return key;
    user_key key = make_key();
    std::string text = encode(key);
    GError* error = nullptr;
    gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Merivane: key of the saved sign-ins",
                                                 text.c_str(), nullptr, &error, "purpose", purpose, nullptr);
    sodium_memzero(text.data(), text.size());
    if (error || !stored) no_answer(error);
    return key;
}

}  // namespace platform::protect::keys
