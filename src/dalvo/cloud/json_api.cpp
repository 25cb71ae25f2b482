#include "dalvo/cloud/json_api.hpp"

#include <random>

#include <curl/curl.h>

#include "dalvo/cloud/cloud_error.hpp"
#include "platform/log.hpp"

namespace dalvo::cloud {

namespace http = platform::http;

namespace {

std::string without_query(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

std::string url_decode(const std::string& text) {
    std::string spaced = text;
    for (char& c : spaced)
        if (c == '+') c = ' ';
    int length = 0;
    char* decoded = curl_easy_unescape(nullptr, spaced.data(), static_cast<int>(spaced.size()), &length);
    if (!decoded) return spaced;
    std::string out(decoded, static_cast<size_t>(length));
    curl_free(decoded);
    return out;
}

}  // namespace

json_api::json_api(std::string service, std::shared_ptr<token_source> tokens, std::chrono::milliseconds timeout)
    : service_(std::move(service)), tokens_(std::move(tokens)), session_(timeout) {}

http::response json_api::send_once(const api_request& request, const std::string& token) {
    std::optional<std::string> body;
    if (request.body) body = request.body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::lock_guard lock(mutex_);
    try {
        return session_.request(request.method, http::with_query(request.url, request.query), body, token,
                                request.headers);
    } catch (const http::network_error& failure) {
        throw cloud_error(service_ + ": no answer: " + failure.what());
    }
}

http::response json_api::send(const api_request& request) {
    auto answer = send_once(request, tokens_->access_token());
    if (answer.status != 401) return answer;
    // The token ran out (or was revoked) before we knew: one refresh, one more try.
    platform::log::get("cloud")->debug("{}: {} {} refused the token; refreshing once", service_, request.method,
                                       without_query(request.url));
    tokens_->refresh();
    return send_once(request, tokens_->access_token());
}

nlohmann::json json_api::call(const api_request& request) {
    auto answer = send(request);
    std::string what = service_ + ": " + request.method + " " + without_query(request.url);
    if (!answer.ok()) throw refusal(answer, what);
    return parse_answer(answer, what);
}

nlohmann::json parse_answer(const http::response& answer, const std::string& what) {
    if (answer.body.empty()) return nullptr;
    try {
        return nlohmann::json::parse(answer.body);
    } catch (const nlohmann::json::parse_error&) {
        throw cloud_error(what + ": the answer is not JSON", answer.status);
    }
}

cloud_error refusal(const http::response& answer, const std::string& what) {
    // Only the service's error word goes into the message: bodies may echo what was sent.
    std::string word;
    try {
        auto body = nlohmann::json::parse(answer.body);
        const auto& error = body.at("error");
        if (error.is_string())
            word = error.get<std::string>();
        else if (error.contains("code") && error["code"].is_string())
            word = error["code"].get<std::string>();
        else if (error.contains("status") && error["status"].is_string())
            word = error["status"].get<std::string>();
    } catch (const std::exception&) {
    }
    std::string message = what + ": refused with status " + std::to_string(answer.status);
    if (!word.empty()) message += " (" + word + ")";
    if (answer.status == 401 || word == "invalid_grant" || word == "invalid_client" || word == "unauthorized_client")
        return auth_error(message, answer.status);
    return cloud_error(message, answer.status);
}

http::fields query_of(const std::string& address) {
    http::fields out;
    auto mark = address.find('?');
    if (mark == std::string::npos) return out;
    std::string query = address.substr(mark + 1);
    query = query.substr(0, query.find('#'));
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string part = query.substr(start, end - start);
        if (!part.empty()) {
            auto equals = part.find('=');
            if (equals == std::string::npos)
                out.emplace_back(url_decode(part), "");
            else
                out.emplace_back(url_decode(part.substr(0, equals)), url_decode(part.substr(equals + 1)));
        }
        start = end + 1;
    }
    return out;
}

std::string random_state() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    std::uniform_int_distribution<size_t> pick(0, sizeof(letters) - 2);
    std::string state(30, ' ');
    for (char& c : state) c = letters[pick(source)];
    return state;
}

long long now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace dalvo::cloud
