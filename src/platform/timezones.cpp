#include "platform/timezones.hpp"

#include <fstream>

namespace platform::tz {

namespace {
const char* zoneinfo = "/usr/share/zoneinfo/";
}

std::vector<std::string> country_codes() {
    std::vector<std::string> codes;
    std::ifstream in(std::string(zoneinfo) + "iso3166.tab");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        codes.push_back(line.substr(0, line.find('\t')));
    }
    return codes;
}

}  // namespace platform::tz
