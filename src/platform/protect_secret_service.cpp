// The user's key in the Secret Service (GNOME Keyring, KWallet), under a schema of ours.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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

std::atomic<long long> limit_ms{10'000};

// One call to the Secret Service, shared by the caller and the thread that makes it, so that a
// call left behind at its time limit still has what it writes into.
struct pending_call {
    std::mutex mutex;
    std::condition_variable finished_changed;
    bool finished = false;
    GCancellable* cancellable = g_cancellable_new();
    GError* error = nullptr;
    gchar* found = nullptr;   // what a lookup found
    gboolean stored = false;  // whether a store kept the key
    std::string to_store;     // what a store keeps

    ~pending_call() {
        g_object_unref(cancellable);
        g_clear_error(&error);
        if (found) secret_password_free(found);
        sodium_memzero(to_store.data(), to_store.size());
    }
};

// Makes `call` on a thread of its own within the time limit. Past the limit the call is
// cancelled, which also dismisses a prompt left open; a call that does not end even then (a
// service that never answers the dismissal) is left behind. Throws no_answer_in_time in both
// cases, protect_error when the service answered with a failure.
void within_time_limit(const std::shared_ptr<pending_call>& pending, std::function<void(pending_call&)> call) {
    std::thread([pending, call = std::move(call)] {
        call(*pending);
        {
            std::lock_guard lock(pending->mutex);
            pending->finished = true;
        }
        pending->finished_changed.notify_all();
    }).detach();
    const std::chrono::milliseconds limit(limit_ms.load());
    std::unique_lock lock(pending->mutex);
    auto finished = [&] { return pending->finished; };
    if (!pending->finished_changed.wait_for(lock, limit, finished)) {
        g_cancellable_cancel(pending->cancellable);
        if (!pending->finished_changed.wait_for(lock, limit, finished))
            throw no_answer_in_time("the Secret Service did not answer in time, nor end when it was asked to");
    }
    if (!pending->error) return;
    if (g_error_matches(pending->error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        throw no_answer_in_time("the Secret Service did not answer in time");
    throw protect_error(std::string("the Secret Service did not answer: ") + pending->error->message);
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
    auto pending = std::make_shared<pending_call>();
    within_time_limit(pending, [](pending_call& call) {
        call.found = secret_password_lookup_sync(schema(), call.cancellable, &call.error, "purpose", purpose, nullptr);
    });
    if (!pending->found) return std::nullopt;
    auto key = decode(pending->found);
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
    auto pending = std::make_shared<pending_call>();
    pending->to_store = encode(key);
    within_time_limit(pending, [](pending_call& call) {
        call.stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT,
                                                 "Merivane: key of the saved sign-ins", call.to_store.c_str(),
                                                 call.cancellable, &call.error, "purpose", purpose, nullptr);
    });
    if (!pending->stored) throw protect_error("the Secret Service did not keep the key");
    return key;
}

void set_service_time_limit(std::chrono::milliseconds limit) { limit_ms = limit.count(); }

}  // namespace platform::protect::keys
