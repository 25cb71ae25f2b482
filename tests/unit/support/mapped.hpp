// Whether a library whose file name holds `library` is mapped into this process now.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace test_support {

inline bool mapped(const std::string& library) {
    std::ifstream maps("/proc/self/maps");
    std::stringstream all;
    all << maps.rdbuf();
    return all.str().find(library) != std::string::npos;
}

}  // namespace test_support
