// Stands in for a list event where code drives a list handler with a chosen row text.
#pragma once

#include <string>

namespace persk {

class fake_event {
public:
    explicit fake_event(std::string text) : text_(std::move(text)) {}
    const std::string& GetText() const { return text_; }

private:
    std::string text_;
};

}  // namespace persk
