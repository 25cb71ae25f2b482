// Microsoft's OAuth 2.0 authorization-code sign-in for one account: the sign-in address with its
// state, the token request from the address the user pasted back, and the refresh of a token that
// has run out. Tokens live in the account's textbackend.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "dalvo/cloud/json_api.hpp"
#include "dalvo/cloud/textbackend.hpp"

namespace dalvo::cloud {

class microsoft_connection : public token_source {
public:
    // `credentials`: (application id, client secret). `login_base` empty: the microsoft_login setting.
    microsoft_connection(std::pair<std::string, std::string> credentials, std::shared_ptr<textbackend> store,
                         std::string login_base = {}, std::chrono::milliseconds timeout = default_timeout);

    // The sign-in address and the state value it carries.
    std::pair<std::string, std::string> authorization_url(const std::vector<std::string>& scopes,
                                                          const std::string& redirect_uri);
    // Takes the code out of the address the browser was sent to and asks for the token. True when
    // the token is stored; false when the address carries no code, an error or another state, or
    // Microsoft refuses the code. Throws cloud_error when no usable answer came.
    bool request_token(const std::string& pasted_address, const std::string& state, const std::string& redirect_uri);

    std::string access_token() override;  // throws auth_error when not signed in
    void refresh() override;

    std::shared_ptr<textbackend> store() const { return store_; }

private:
    std::string endpoint(const std::string& name) const;
    platform::http::response post(const platform::http::fields& form, const std::string& what);
    void keep(nlohmann::json answer, const std::string& what);

    std::pair<std::string, std::string> credentials_;
    std::shared_ptr<textbackend> store_;
    std::string login_base_;
    std::chrono::milliseconds timeout_;
    std::vector<std::string> scopes_;  // asked for by this connection's sign-in
    std::mutex refresh_mutex_;
};

}  // namespace dalvo::cloud
