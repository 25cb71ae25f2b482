// Silent WAV files of chosen lengths in a temporary folder, so a test decides how long a sound
// plays instead of hoping a short one has not ended yet.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace test_support {

class sound_files {
public:
    sound_files() {
        folder_ = std::filesystem::temp_directory_path() /
                  ("merivane-sounds-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        std::filesystem::create_directories(folder_);
    }
    ~sound_files() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    sound_files(const sound_files&) = delete;
    sound_files& operator=(const sound_files&) = delete;

    // An 8 kHz, 8-bit mono WAV of silence lasting `seconds`.
    std::string wav(const std::string& name, double seconds) const {
        const std::uint32_t rate = 8000;
        const auto samples = static_cast<std::uint32_t>(seconds * rate);
        auto file = folder_ / (name + ".wav");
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
        return file.string();
    }

    std::string path(const std::string& name) const { return (folder_ / name).string(); }

private:
    static int& counter() {
        static int next = 0;
        return next;
    }
    std::filesystem::path folder_;
};

}  // namespace test_support
