// Google's OAuth 2.0 sign-in for a web client: the consent address, the code exchange, and the
// credentials that refresh themselves and are saved whole in auth.dat.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "dalvo/cloud/json_api.hpp"
#include "platform/http.hpp"

namespace dalvo::cloud {

// The "web" client configuration: who we are to Google and where its endpoints are.
struct google_client_config {
    std::string client_id;
    std::string project_id;
    std::string auth_uri;
    std::string token_uri;
    std::string auth_provider_x509_cert_url;
    std::string client_secret;
    std::vector<std::string> redirect_uris;
    std::vector<std::string> javascript_origins;

    // Built from the settings: the client credentials, the two endpoints, and the maker's site
    // for the redirect page and the origin.
    static google_client_config from_settings();

    bool operator==(const google_client_config&) const = default;
};

class google_credentials : public token_source {
public:
    google_credentials(std::string token, std::string refresh_token, std::string token_uri, std::string client_id,
                       std::string client_secret, std::vector<std::string> scopes,
                       std::optional<long long> expiry = std::nullopt);

    // A new access token from the token endpoint; throws auth_error when Google refuses it and
    // cloud_error when no usable answer came.
    void refresh() override;
    std::string access_token() override;
    // The access token has run out (or will within a few seconds).
    bool expired() const;
    std::optional<long long> expiry() const;  // seconds since the epoch; none when unknown
    std::vector<std::string> scopes() const;

    // Everything the next start needs to refresh without the client configuration.
    std::string to_bytes() const;
    // Throws cloud_error when the bytes are not saved credentials.
    static std::shared_ptr<google_credentials> from_bytes(const std::string& bytes);

    void set_timeout(std::chrono::milliseconds timeout);

private:
    mutable std::mutex mutex_;
    std::string token_;
    std::string refresh_token_;
    std::string token_uri_;
    std::string client_id_;
    std::string client_secret_;
    std::vector<std::string> scopes_;
    std::optional<long long> expiry_;
    std::chrono::milliseconds timeout_ = default_timeout;
};

// One sign-in: made from the configuration and scopes, then given the redirect address.
class google_oauth_flow {
public:
    google_oauth_flow(google_client_config config, std::vector<std::string> scopes,
                      std::chrono::milliseconds timeout = default_timeout);

    void set_redirect_uri(std::string redirect_uri);
    const std::string& redirect_uri() const { return redirect_uri_; }

    // The consent address (it already has a query part) and the state value the flow keeps.
    // `extra` is appended to the query, e.g. access_type=offline.
    std::pair<std::string, std::string> authorization_url(const platform::http::fields& extra = {});
    const std::string& state() const { return state_; }

    // Exchanges the code, trimmed of surrounding blanks, for tokens and keeps the credentials.
    // Returns Google's token answer. Throws auth_error when Google refuses the code.
    nlohmann::json fetch_token(const std::string& code);
    // The credentials of the last exchange; null before one succeeded.
    std::shared_ptr<google_credentials> credentials() const { return credentials_; }

private:
    google_client_config config_;
    std::vector<std::string> scopes_;
    std::chrono::milliseconds timeout_;
    std::string redirect_uri_;
    std::string state_;
    std::shared_ptr<google_credentials> credentials_;
};

}  // namespace dalvo::cloud
