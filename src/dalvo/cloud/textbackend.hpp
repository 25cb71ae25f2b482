// The Microsoft token store: keeps the token answer of the last token request or refresh, and is
// saved whole in auth.dat (no file of its own).
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace dalvo::cloud {

class textbackend {
public:
    textbackend() = default;

    bool has_token() const;
    // The stored token: access_token, refresh_token, expires_at (seconds since the epoch), scope.
    nlohmann::json token() const;
    void store(nlohmann::json token);

    std::string to_bytes() const;
    // Throws cloud_error when the bytes are not a saved token store.
    static std::shared_ptr<textbackend> from_bytes(const std::string& bytes);

private:
    mutable std::mutex mutex_;
    nlohmann::json token_ = nlohmann::json::object();
};

}  // namespace dalvo::cloud
