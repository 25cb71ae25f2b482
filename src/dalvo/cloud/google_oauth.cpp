/*
 * Runs the authorization-code sign-in and keeps the resulting tokens usable. A flow is given its
 * redirect address, authorization_url then makes the consent address, and fetch_token trades the
 * returned code for a google_credentials object. From there access_token hands out the token,
 * refreshing it first when expired says so, while to_bytes and from_bytes carry the object across
 * a restart. The credentials guard their fields with a mutex; the flow has none, so its calls must
 * not overlap.
 */
#include "dalvo/cloud/google_oauth.hpp"

#include "dalvo/cloud/cloud_error.hpp"
#include "persk/persk.hpp"
#include "platform/config.hpp"
#include "platform/log.hpp"

namespace dalvo::cloud {

namespace http = platform::http;

namespace {

const char* certificates_address = "https://www.googleapis.com/oauth2/v1/certs";
// Refresh a little early, so a token does not run out between our check and Google's.
constexpr long long expiry_margin = 30;

std::string join(const std::vector<std::string>& parts, const std::string& between) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += between;
        out += part;
    }
    return out;
}

// "https://host/any/path" -> "https://host".
std::string origin_of(const std::string& site) {
    // The search for the path starts past the "://", whose own slashes would otherwise match. With
    // no path, find gives npos and substr keeps the whole text.
    auto scheme = site.find("://");
    if (scheme == std::string::npos) return site;
    return site.substr(0, site.find('/', scheme + 3));
}

std::string trim_blanks(const std::string& text) {
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Turns a transport failure into a cloud_error with status 0, so callers handle one family of
// exceptions; an HTTP error status is returned for them to judge.
http::response post_token(const std::string& token_uri, const http::fields& form, std::chrono::milliseconds timeout) {
    try {
        return http::post_form(token_uri, form, timeout);
    } catch (const http::network_error& failure) {
        throw cloud_error(std::string("Google sign-in: no answer: ") + failure.what());
    }
}

// Converts the lifetime in the answer to an absolute time: 3600 received at 1000000 gives
// 1000003600. Without a numeric expires_in the expiry stays unknown.
std::optional<long long> expiry_from(const nlohmann::json& answer) {
    if (answer.contains("expires_in") && answer["expires_in"].is_number())
        return now_seconds() + answer["expires_in"].get<long long>();
    return std::nullopt;
}

std::string text_field(const nlohmann::json& answer, const char* name, const std::string& what) {
    if (!answer.is_object() || !answer.contains(name) || !answer[name].is_string())
        throw cloud_error(what + ": the answer has no " + name);
    return answer[name].get<std::string>();
}

}  // namespace

google_client_config google_client_config::from_settings() {
    namespace config = platform::config;
    google_client_config out;
    out.client_id = config::get("google_client_id");
    out.project_id = config::get("google_project_id");
    out.auth_uri = config::get("google_auth_uri");
    out.token_uri = config::get("google_token_uri");
    out.auth_provider_x509_cert_url = certificates_address;
    out.client_secret = config::get("google_client_secret");
    out.redirect_uris = {persk::google_url};
    out.javascript_origins = {origin_of(config::get("site"))};
    return out;
}

google_credentials::google_credentials(std::string token, std::string refresh_token, std::string token_uri,
                                       std::string client_id, std::string client_secret,
                                       std::vector<std::string> scopes, std::optional<long long> expiry)
    : token_(std::move(token)),
      refresh_token_(std::move(refresh_token)),
      token_uri_(std::move(token_uri)),
      client_id_(std::move(client_id)),
      client_secret_(std::move(client_secret)),
      scopes_(std::move(scopes)),
      expiry_(expiry) {}

// The form is copied under the lock, but the request runs without it, so other threads can still
// read the token during a slow network call. The lock is taken again only to store the result.
void google_credentials::refresh() {
    http::fields form;
    std::string token_uri;
    std::chrono::milliseconds timeout;
    {
        std::lock_guard lock(mutex_);
        if (refresh_token_.empty()) throw grant_refused("Google token refresh: no refresh token was saved");
        form = {{"grant_type", "refresh_token"},
                {"refresh_token", refresh_token_},
                {"client_id", client_id_},
                {"client_secret", client_secret_}};
        token_uri = token_uri_;
        timeout = timeout_;
    }
    const std::string what = "Google token refresh";
    auto answer = post_token(token_uri, form, timeout);
    if (!answer.ok()) {
        // The refusal text is kept, but these two statuses get the narrower type, so callers can
        // tell a dead grant from a failure worth retrying.
        auto failure = refusal(answer, what);
        // 400 and 401 from the token endpoint mean the saved grant is no good any more.
        if (answer.status == 400 || answer.status == 401) throw grant_refused(failure.what(), answer.status);
        throw failure;
    }
    auto body = parse_answer(answer, what);
    // Read before any member changes: an answer without an access token throws and leaves the old
    // credentials whole.
    auto token = text_field(body, "access_token", what);
    std::lock_guard lock(mutex_);
    token_ = std::move(token);
    expiry_ = expiry_from(body);
    // The answer may leave out the refresh token, in which case the present one stays in use.
    if (body.contains("refresh_token") && body["refresh_token"].is_string())
        refresh_token_ = body["refresh_token"].get<std::string>();
    platform::log::get("cloud")->debug("Google credentials refreshed");
}

std::string google_credentials::access_token() {
    // expired and refresh each lock mutex_, which is not recursive, so the lock here may be taken
    // only after both have returned.
    if (expired()) refresh();
    std::lock_guard lock(mutex_);
    return token_;
}

bool google_credentials::expired() const {
    std::lock_guard lock(mutex_);
    // With an expiry of 1000 the token counts as expired from 970 on. When the expiry is unknown,
    // only an empty token triggers a refresh.
    return token_.empty() || (expiry_ && now_seconds() + expiry_margin >= *expiry_);
}

std::optional<long long> google_credentials::expiry() const {
    std::lock_guard lock(mutex_);
    return expiry_;
}

std::vector<std::string> google_credentials::scopes() const {
    std::lock_guard lock(mutex_);
    return scopes_;
}

void google_credentials::set_timeout(std::chrono::milliseconds timeout) {
    std::lock_guard lock(mutex_);
    timeout_ = timeout;
}

std::string google_credentials::to_bytes() const {
    std::lock_guard lock(mutex_);
    nlohmann::json saved = {{"token", token_},           {"refresh_token", refresh_token_},
                            {"token_uri", token_uri_},   {"client_id", client_id_},
                            {"client_secret", client_secret_}, {"scopes", scopes_}};
    // An unknown expiry is written as null rather than left out, because from_bytes requires the
    // key.
    saved["expiry"] = expiry_ ? nlohmann::json(*expiry_) : nlohmann::json(nullptr);
    return saved.dump();
}

// A missing key or a wrong type makes at or get throw, and the catch turns each such failure into
// one cloud_error. The timeout is not saved, so restored credentials start with the default one.
std::shared_ptr<google_credentials> google_credentials::from_bytes(const std::string& bytes) {
    try {
        auto saved = parse_json(bytes, "the saved Google credentials");
        std::optional<long long> expiry;
        if (!saved.at("expiry").is_null()) expiry = saved.at("expiry").get<long long>();
        return std::make_shared<google_credentials>(
            saved.at("token").get<std::string>(), saved.at("refresh_token").get<std::string>(),
            saved.at("token_uri").get<std::string>(), saved.at("client_id").get<std::string>(),
            saved.at("client_secret").get<std::string>(), saved.at("scopes").get<std::vector<std::string>>(), expiry);
    } catch (const std::exception&) {
        throw cloud_error("the saved Google credentials cannot be read");
    }
}

google_oauth_flow::google_oauth_flow(google_client_config config, std::vector<std::string> scopes,
                                     std::chrono::milliseconds timeout)
    : config_(std::move(config)), scopes_(std::move(scopes)), timeout_(timeout) {}

void google_oauth_flow::set_redirect_uri(std::string redirect_uri) { redirect_uri_ = std::move(redirect_uri); }

// Each call draws a new state value, so only the latest address matches state(). The redirect
// address must be set beforehand, since it goes into the query.
std::pair<std::string, std::string> google_oauth_flow::authorization_url(const http::fields& extra) {
    state_ = random_state();
    http::fields query = {{"response_type", "code"},
                          {"client_id", config_.client_id},
                          {"redirect_uri", redirect_uri_},
                          {"scope", join(scopes_, " ")},
                          {"state", state_}};
    query.insert(query.end(), extra.begin(), extra.end());
    return {http::with_query(config_.auth_uri, query), state_};
}

nlohmann::json google_oauth_flow::fetch_token(const std::string& code) {
    const std::string what = "Google code exchange";
    // OAuth requires the same redirect_uri here as in the consent address, so it must not change
    // between the two calls.
    http::fields form = {{"grant_type", "authorization_code"},
                         {"code", trim_blanks(code)},
                         {"client_id", config_.client_id},
                         {"client_secret", config_.client_secret},
                         {"redirect_uri", redirect_uri_}};
    auto answer = post_token(config_.token_uri, form, timeout_);
    if (!answer.ok()) {
        auto failure = refusal(answer, what);
        if (answer.status == 400 || answer.status == 401) throw auth_error(failure.what(), answer.status);
        throw failure;
    }
    auto body = parse_answer(answer, what);
    auto token = text_field(body, "access_token", what);
    std::string refresh_token;
    if (body.contains("refresh_token") && body["refresh_token"].is_string())
        refresh_token = body["refresh_token"].get<std::string>();
    // The requested scopes stand in when the answer names none; otherwise the granted ones replace
    // them, which may be fewer.
    auto scopes = scopes_;
    if (body.contains("scope") && body["scope"].is_string()) {
        scopes.clear();
        std::string granted = body["scope"].get<std::string>();
        size_t start = 0;
        while (start < granted.size()) {
            size_t end = granted.find(' ', start);
            if (end == std::string::npos) end = granted.size();
            // Skips empty pieces, so doubled blanks add no empty scope: "a  b" gives "a" and "b".
            if (end > start) scopes.push_back(granted.substr(start, end - start));
            start = end + 1;
        }
    }
    // Reached only after a complete exchange, so a failed one leaves any earlier credentials in
    // place. The client details are copied in so that refresh works without this flow.
    credentials_ = std::make_shared<google_credentials>(token, refresh_token, config_.token_uri, config_.client_id,
                                                        config_.client_secret, scopes, expiry_from(body));
    credentials_->set_timeout(timeout_);
    platform::log::get("cloud")->debug("Google sign-in: code exchanged for credentials");
    return body;
}

}  // namespace dalvo::cloud
