// Reading JSON or CBOR whose nesting is limited before it is built: a value nested deeper than the
// limit is refused while it is read, so no copy, walk or destruction of it can exhaust the stack.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

namespace dalvo {

// The DOM parser of nlohmann::json that gives up at the first array or object deeper than
// `deepest`. Used with `json_type::sax_parse`.
template <class json_type>
class bounded_parser {
public:
    bounded_parser(json_type& result, std::size_t deepest) : dom_(result, false), deepest_(deepest) {}

    bool null() { return dom_.null(); }
    bool boolean(bool v) { return dom_.boolean(v); }
    bool number_integer(typename json_type::number_integer_t v) { return dom_.number_integer(v); }
    bool number_unsigned(typename json_type::number_unsigned_t v) { return dom_.number_unsigned(v); }
    bool number_float(typename json_type::number_float_t v, const typename json_type::string_t& s) {
        return dom_.number_float(v, s);
    }
    bool string(typename json_type::string_t& v) { return dom_.string(v); }
    bool binary(typename json_type::binary_t& v) { return dom_.binary(v); }
    bool key(typename json_type::string_t& v) { return dom_.key(v); }
    bool start_object(std::size_t length) { return ++depth_ <= deepest_ && dom_.start_object(length); }
    bool end_object() { return --depth_, dom_.end_object(); }
    bool start_array(std::size_t length) { return ++depth_ <= deepest_ && dom_.start_array(length); }
    bool end_array() { return --depth_, dom_.end_array(); }
    template <class exception>
    bool parse_error(std::size_t position, const std::string& token, const exception& error) {
        return dom_.parse_error(position, token, error);
    }

private:
    nlohmann::detail::json_sax_dom_parser<json_type> dom_;
    std::size_t depth_ = 0;
    std::size_t deepest_;
};

}  // namespace dalvo
