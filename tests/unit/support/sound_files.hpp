// Silent WAV files of chosen lengths, so a test decides how long a sound plays instead of
// hoping a short one has not ended yet.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "unit/support/temp_folder.hpp"

namespace test_support {

class sound_files : public temp_folder {
public:
    // An 8 kHz, 8-bit mono WAV of silence lasting `seconds`.
    std::string wav(const std::string& name, double seconds) const {
        const std::uint32_t rate = 8000;
        const auto samples = static_cast<std::uint32_t>(seconds * rate);
        auto file = path(name + ".wav");
        std::ofstream out(file, std::ios::binary);
        auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out.write("RIFF", 4);
        u32(36 + samples);
        out.write("WAVEfmt ", 8);
        u32(16);
        u16(1);     // PCM
        u16(1);     // mono
        u32(rate);
        u32(rate);  // bytes per second
        u16(1);     // block size
        u16(8);     // bits per sample
        out.write("data", 4);
        u32(samples);
        out << std::string(samples, static_cast<char>(128));  // unsigned 8-bit silence
        return file;
    }
};

}  // namespace test_support
