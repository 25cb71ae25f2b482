// Failures of the cloud calendar clients. Callers catch `cloud_error` around a cloud step; a
// refused sign-in or token refresh is the narrower `auth_error`, and a saved sign-in that the
// service will never take again (a revoked or expired refresh token) the narrower still
// `grant_refused`. Messages name the call and the service's own error word, never a token, code
// or secret.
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

// The token endpoint refused the refresh token (invalid_grant, 400 or 401), or none was saved:
// only a new sign-in brings the account back.
struct grant_refused : auth_error {
    using auth_error::auth_error;
};

}  // namespace dalvo::cloud
