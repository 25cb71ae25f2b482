/*
 * Stops a paged read from going round or running on: next() remembers tokens and counts pages, and
 * throws before the caller fetches the page.
 */
#include "dalvo/cloud/page_trail.hpp"

#include <utility>

#include "dalvo/cloud/cloud_error.hpp"

namespace dalvo::cloud {

page_trail::page_trail(std::string what, std::size_t most) : what_(std::move(what)), most_(most) {}

void page_trail::next(const std::string& token) {
    // With most_ 3, the third call throws.
    if (pages_ >= most_)
        throw cloud_error(what_ + ": more than " + std::to_string(most_) + " pages; the read is given up");
    if (!taken_.insert(token).second) throw cloud_error(what_ + ": the service names a page it has given before");
    ++pages_;
}

}  // namespace dalvo::cloud
