// SPDX-License-Identifier: MIT
#include "platform/input.h"
#include "platform/program.h"
#include "support/test_support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

// Gives tests their surroundings and a way to look at results: scripted keys, a temporary working
// directory, whole-file reads and writes, and WAV sample peaks. Relative names follow the current
// directory, so a ScopedWorkDir must exist before files are written. A key script that does not
// parse fails the test without stopping it and leaves the earlier input in place.
void set_script(const std::string& text) {
    const Result<KeyScript> script = parse_key_script(text, "test script");
    if (!script) {
        ADD_FAILURE() << script.error();
        return;
    }
    use_key_script(script.value());
}

ScopedWorkDir::ScopedWorkDir(WithGameData data) : old_(std::filesystem::current_path()) {
    std::random_device seed;
    const auto base = std::filesystem::temp_directory_path();
    // create_directory returns false when the name already exists, so another number is drawn
    // until the directory is new.
    do {
        dir_ = base / ("tuvak-test-" + std::to_string(seed()));
    } while (!std::filesystem::create_directory(dir_));
    if (data == WithGameData::yes) {
        std::filesystem::copy(TUVAK_GAME_DIR, dir_, std::filesystem::copy_options::recursive);
    }
    if (data == WithGameData::art) {
        for (const char* part : {"Graphic", "NORMAL.PAL", "BRIGHT.PAL", "PFONT1.FNT"}) {
            std::filesystem::copy(std::filesystem::path(TUVAK_GAME_DIR) / part, dir_ / part,
                                  std::filesystem::copy_options::recursive);
        }
    }
    // Entered only after the copies, so a copy that throws leaves the working directory unchanged.
    std::filesystem::current_path(dir_);
}

ScopedWorkDir::~ScopedWorkDir() {
    // With an error_code these calls report failure without throwing from the destructor.
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
    std::filesystem::remove_all(dir_, ec);
}

// Only ProgramEnd is caught; other exceptions pass through to the test.
std::optional<int> run_until_end(const std::function<void()>& body) {
    try {
        body();
    } catch (const ProgramEnd& end) {
        return end.status;
    }
    return std::nullopt;
}

void write_file(const std::filesystem::path& name, const std::string& bytes) {
    if (name.has_parent_path()) std::filesystem::create_directories(name.parent_path());
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> others_in(const std::filesystem::path& folder, const std::vector<std::string>& known) {
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
    }
    return others;
}

std::string read_file(const std::filesystem::path& name) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Samples wav_samples(const std::string& bytes) {
    // Bytes short of a header give no samples, and an odd last byte is dropped.
    Samples s(bytes.size() < 44 ? 0 : (bytes.size() - 44) / 2);
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Low byte first; the unsigned casts stop sign extension, so FE FF becomes -2.
        s[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[44 + 2 * i]) |
                                         static_cast<unsigned char>(bytes[45 + 2 * i]) << 8);
    }
    return s;
}

int peak(const Samples& s, std::size_t from_frame, std::size_t to_frame) {
    int p = 0;
    for (std::size_t i = 2 * from_frame; i < 2 * to_frame && i < s.size(); ++i) {
        // Widening to int lets -32768 count as 32768.
        p = std::max(p, std::abs(static_cast<int>(s[i])));
    }
    return p;
}
