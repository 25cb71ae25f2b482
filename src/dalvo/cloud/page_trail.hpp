// The pages of one list read. A service that hands out a next page it has already given (A, B,
// A, ...) or pages without end would hold the read for ever; such a read fails instead.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>

namespace dalvo::cloud {

class page_trail {
public:
    // Pages a read may take: 100 events a page on Graph and 250 on Google give room for a million
    // events.
    static constexpr std::size_t most_pages = 10000;

    // `what` names the list in the failure's message.
    explicit page_trail(std::string what, std::size_t most = most_pages);

    // The read goes on to the page of `token` (a page token or a next-page address). Throws
    // cloud_error when this read has had that page before, or already its most pages.
    void next(const std::string& token);

private:
    std::string what_;
    std::size_t most_;
    std::size_t pages_ = 1;  // the first page needs no token
    std::unordered_set<std::string> taken_;
};

}  // namespace dalvo::cloud
