#include "quennet/tarvin.hpp"

#include <filesystem>

#include <spdlog/spdlog.h>

#include "platform/http.hpp"
#include "platform/log.hpp"
#include "quennet/record_sinks.hpp"

namespace quennet {

tarvin::tarvin(std::string url, std::string name, std::string version)
    : url(std::move(url)),
      name(std::move(name)),
      version(std::move(version)),
      log(std::make_shared<log_buffer>()),
      plain_(std::make_shared<plain_sink>(log)),
      json_(std::make_shared<json_sink>(log)) {
    // Records that come through spdlog's own functions (spdlog::info and the like) are kept too.
    spdlog::set_default_logger(platform::log::get("root"));
    // The shared sink hands each record to its sinks in turn, so the plain line comes first.
    auto shared = platform::log::shared_sink();
    shared->set_level(spdlog::level::debug);
    shared->add_sink(plain_);
    shared->add_sink(json_);
}

tarvin::~tarvin() {
    auto shared = platform::log::shared_sink();
    shared->remove_sink(json_);
    shared->remove_sink(plain_);
}

platform::http::fields tarvin::report() const {
    return {
        {"Name", name},
        {"Version", version},
        {"Log", log->text()},
        {"Path", std::filesystem::current_path().string()},
    };
}

bool tarvin::can_post() const {
    const auto scheme = url.find("://");
    return scheme != std::string::npos && scheme > 0 && scheme + 3 < url.size();
}

void tarvin::post() noexcept {
    try {
        quiet_scope quiet;
        platform::http::post_form(url, report(), post_timeout);
    } catch (...) {
        // The user is not told whether the report arrived.
    }
}

}  // namespace quennet
