/*
 * Holds one token answer as JSON and turns it into text and back. A mutex guards each single read
 * or write, and readers get a copy; a read followed by a store is two separate steps, so a caller
 * that needs them as one must hold a lock of its own.
 */
#include "dalvo/cloud/textbackend.hpp"

#include "dalvo/cloud/cloud_error.hpp"
#include "dalvo/cloud/json_api.hpp"

namespace dalvo::cloud {

// Tells only that a token is there, not whether it has run out.
bool textbackend::has_token() const {
    std::lock_guard lock(mutex_);
    return token_.contains("access_token");
}

nlohmann::json textbackend::token() const {
    std::lock_guard lock(mutex_);
    return token_;
}

void textbackend::store(nlohmann::json token) {
    std::lock_guard lock(mutex_);
    token_ = std::move(token);
}

std::string textbackend::to_bytes() const {
    std::lock_guard lock(mutex_);
    return nlohmann::json{{"token", token_}}.dump();
}

std::shared_ptr<textbackend> textbackend::from_bytes(const std::string& bytes) {
    nlohmann::json saved;
    try {
        saved = parse_json(bytes, "the saved Microsoft token store");
    } catch (const cloud_error&) {
        throw cloud_error("the saved Microsoft token store cannot be read");
    }
    if (!saved.is_object() || !saved.contains("token") || !saved["token"].is_object())
        throw cloud_error("the saved Microsoft token store cannot be read");
    // These are later read as strings, so another type is refused at loading. Missing keys pass:
    // an empty token object loads as a store without a sign-in.
    for (const char* key : {"access_token", "refresh_token", "scope"})
        if (saved["token"].contains(key) && !saved["token"][key].is_string())
            throw cloud_error("the saved Microsoft token store cannot be read");
    auto store = std::make_shared<textbackend>();
    store->store(saved["token"]);
    return store;
}

}  // namespace dalvo::cloud
