// Failures of the cloud calendar clients. Callers catch `cloud_error` around a cloud step; a
// refused sign-in or token refresh is the narrower `auth_error`. Messages name the call and the
// service's own error word, never a token, code or secret.
#pragma once

#include <stdexcept>
#include <string>

namespace dalvo::cloud {

struct cloud_error : std::runtime_error {
    explicit cloud_error(const std::string& what, long http_status = 0)
        : std::runtime_error(what), status(http_status) {}
    long status;  // the HTTP status of the answer; 0 when no answer came
};

struct auth_error : cloud_error {
    using cloud_error::cloud_error;
};

}  // namespace dalvo::cloud
