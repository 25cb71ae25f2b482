/*
 * Signs one account in with an OAuth 2.0 authorization code and keeps its access token usable.
 * authorization_url gives out an address and a state, which the caller must hold and give to
 * request_token with the pasted address. access_token then serves the stored token and calls
 * refresh when it is about to run out. Both grants go through post and keep, which writes the
 * answer to the shared textbackend. The scopes of the sign-in are sent again with later token
 * requests.
 */
#include "dalvo/cloud/microsoft_oauth.hpp"

#include "dalvo/cloud/cloud_error.hpp"
#include "platform/config.hpp"
#include "platform/log.hpp"

namespace dalvo::cloud {

namespace http = platform::http;

namespace {

// Seconds. A token this close to its end counts as run out, so that it does not expire while a
// request is on its way.
constexpr long long expiry_margin = 30;

// OAuth writes scopes as one string parted by spaces: {"a", "b"} gives "a b".
std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += ' ';
        out += part;
    }
    return out;
}

// The pointer leads into `fields` and is good only as long as that list lives unchanged. The first
// of several equal names wins; null means there is none.
const std::string* field(const http::fields& fields, const std::string& name) {
    for (const auto& [key, value] : fields)
        if (key == name) return &value;
    return nullptr;
}

}  // namespace

// A null store is replaced by an empty one, so store_ can be used without a check. Closing slashes
// are dropped because endpoint() adds its own.
microsoft_connection::microsoft_connection(std::pair<std::string, std::string> credentials,
                                           std::shared_ptr<textbackend> store, std::string login_base,
                                           std::chrono::milliseconds timeout)
    : credentials_(std::move(credentials)),
      store_(store ? std::move(store) : std::make_shared<textbackend>()),
      login_base_(login_base.empty() ? platform::config::get("microsoft_login") : std::move(login_base)),
      timeout_(timeout) {
    while (!login_base_.empty() && login_base_.back() == '/') login_base_.pop_back();
}

std::string microsoft_connection::endpoint(const std::string& name) const {
    return login_base_ + "/oauth2/v2.0/" + name;
}

std::pair<std::string, std::string> microsoft_connection::authorization_url(const std::vector<std::string>& scopes,
                                                                            const std::string& redirect_uri) {
    // Kept for request_token and refresh. The state is not kept here, only returned.
    scopes_ = scopes;
    std::string state = random_state();
    http::fields query = {{"response_type", "code"},
                          {"client_id", credentials_.first},
                          {"redirect_uri", redirect_uri},
                          {"scope", join(scopes)},
                          {"state", state}};
    return {http::with_query(endpoint("authorize"), query), state};
}

// Only a failed connection throws here; an HTTP refusal comes back as a response, for the caller
// to judge by its status.
http::response microsoft_connection::post(const http::fields& form, const std::string& what) {
    try {
        return http::post_form(endpoint("token"), form, timeout_);
    } catch (const http::network_error& failure) {
        throw cloud_error(what + ": no answer: " + failure.what());
    }
}

void microsoft_connection::keep(nlohmann::json answer, const std::string& what) {
    if (!answer.is_object() || !answer.contains("access_token") || !answer["access_token"].is_string())
        throw cloud_error(what + ": the answer has no access token");
    // expires_in is a span counted from now, so it is turned into a moment that can be compared
    // later: 3600 received at second 1000 gives 4600.
    if (answer.contains("expires_in") && answer["expires_in"].is_number())
        answer["expires_at"] = now_seconds() + answer["expires_in"].get<long long>();
    // store() replaces the whole token, and a refresh answer may leave the refresh token out;
    // without carrying the old one over, the next refresh would have nothing to send.
    if (!answer.contains("refresh_token")) {
        auto before = store_->token();
        if (before.contains("refresh_token")) answer["refresh_token"] = before["refresh_token"];
    }
    store_->store(std::move(answer));
}

bool microsoft_connection::request_token(const std::string& pasted_address, const std::string& state,
                                         const std::string& redirect_uri) {
    auto log = platform::log::get("cloud");
    auto fields = query_of(pasted_address);
    if (field(fields, "error")) {
        log->warn("Microsoft sign-in: the redirect reports an error");
        return false;
    }
    // An empty expected state matches nothing, even an address whose own state is empty.
    const std::string* given_state = field(fields, "state");
    if (!given_state || state.empty() || *given_state != state) {
        // Another sign-in's answer, or a forged one: refuse it.
        log->warn("Microsoft sign-in: the state of the pasted address does not match");
        return false;
    }
    const std::string* code = field(fields, "code");
    if (!code || code->empty()) {
        log->warn("Microsoft sign-in: the pasted address carries no code");
        return false;
    }
    const std::string what = "Microsoft token request";
    // redirect_uri must equal the one given to authorization_url, as OAuth requires when the code
    // is redeemed.
    http::fields form = {{"client_id", credentials_.first},
                         {"client_secret", credentials_.second},
                         {"code", *code},
                         {"redirect_uri", redirect_uri},
                         {"grant_type", "authorization_code"}};
    if (!scopes_.empty()) form.emplace_back("scope", join(scopes_));
    auto answer = post(form, what);
    // A refused code is an expected outcome, for instance when it has run out, and gives false;
    // other bad statuses throw.
    if (answer.status == 400 || answer.status == 401) {
        log->warn("{}", refusal(answer, what).what());
        return false;
    }
    if (!answer.ok()) throw refusal(answer, what);
    keep(parse_answer(answer, what), what);
    log->debug("Microsoft sign-in: token stored");
    return true;
}

void microsoft_connection::refresh() {
    // Held from reading the token to storing the new one, so a second caller that waits here reads
    // the refresh token the first has just stored.
    std::lock_guard lock(refresh_mutex_);
    const std::string what = "Microsoft token refresh";
    auto token = store_->token();
    if (!token.contains("refresh_token") || !token["refresh_token"].is_string())
        throw grant_refused(what + ": no refresh token is stored");
    http::fields form = {{"client_id", credentials_.first},
                         {"client_secret", credentials_.second},
                         {"refresh_token", token["refresh_token"].get<std::string>()},
                         {"grant_type", "refresh_token"}};
    // A connection that did no sign-in itself has no scopes_, so the scope stored with the token
    // is used; if that is missing too, none is sent.
    if (!scopes_.empty())
        form.emplace_back("scope", join(scopes_));
    else if (token.contains("scope") && token["scope"].is_string())
        form.emplace_back("scope", token["scope"].get<std::string>());
    auto answer = post(form, what);
    // 400 and 401 from the token endpoint mean the saved grant is no good any more.
    if (answer.status == 400 || answer.status == 401) throw grant_refused(refusal(answer, what).what(), answer.status);
    if (!answer.ok()) throw refusal(answer, what);
    keep(parse_answer(answer, what), what);
    platform::log::get("cloud")->debug("Microsoft token refreshed");
}

std::string microsoft_connection::access_token() {
    auto token = store_->token();
    if (!token.contains("access_token") || !token["access_token"].is_string())
        throw grant_refused("Microsoft Graph: not signed in");
    // With expires_at 1000 the refresh starts at second 970. A token without expires_at is handed
    // out as it is.
    if (token.contains("expires_at") && token["expires_at"].is_number() &&
        now_seconds() + expiry_margin >= token["expires_at"].get<long long>()) {
        refresh();
        // `token` is a copy, so the refreshed one must be fetched from the store again.
        token = store_->token();
    }
    return token["access_token"].get<std::string>();
}

}  // namespace dalvo::cloud
