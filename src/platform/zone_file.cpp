#include "platform/zone_file.hpp"

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string_view>

namespace platform::tz {

namespace {

// Zone files are a few kilobytes; this is far more than any holds.
constexpr std::uintmax_t largest_zone_file = 1 << 20;
constexpr std::size_t header_size = 44;

std::uint64_t big_endian(std::string_view bytes, std::size_t at) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The length of the data block after the header at `at`, whose transition times take
// `time_size` bytes; none when there is no header there.
std::optional<std::uint64_t> block_size(std::string_view bytes, std::size_t at, std::uint64_t time_size) {
    if (bytes.size() < header_size || at > bytes.size() - header_size || bytes.substr(at, 4) != "TZif")
        return std::nullopt;
    // The counts, in the file's order.
    std::array<std::uint64_t, 6> n{};
    for (std::size_t i = 0; i < n.size(); ++i) n[i] = big_endian(bytes, at + 20 + 4 * i);
    const auto [utc_flags, standard_flags, leap_seconds, transitions, types, abbreviation_bytes] = n;
    return transitions * (time_size + 1) + types * 6 + abbreviation_bytes + leap_seconds * (time_size + 4) +
           standard_flags + utc_flags;
}

}  // namespace

std::optional<std::string> zone_file_rule(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > largest_zone_file) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in || bytes.size() < header_size || bytes[4] < '2') return std::nullopt;

    // The first header and data block are for readers of 32-bit times; a second pair, with
    // 64-bit times, follows; the rule comes last, between two newlines.
    const std::optional<std::uint64_t> first = block_size(bytes, 0, 4);
    if (!first || *first > bytes.size()) return std::nullopt;
    const std::size_t second_at = header_size + static_cast<std::size_t>(*first);
    const std::optional<std::uint64_t> second = block_size(bytes, second_at, 8);
    if (!second || *second > bytes.size()) return std::nullopt;
    const std::uint64_t rule_at = second_at + header_size + *second;
    if (rule_at >= bytes.size() || bytes[rule_at] != '\n') return std::nullopt;
    const std::size_t end = bytes.find('\n', rule_at + 1);
    if (end == std::string::npos) return std::nullopt;
    return bytes.substr(rule_at + 1, end - rule_at - 1);
}

}  // namespace platform::tz
