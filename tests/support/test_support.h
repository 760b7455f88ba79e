// SPDX-License-Identifier: MIT
// Helpers for every test program (this file's .cpp is linked into each of them).
//
//   class MyTest : public PlatformTest {};   // SetUp gives a fresh headless platform:
//                                             // pages 0, palette black, clock 0, no keys
//   reset_platform();                         // the same, from anywhere (platform/runtime.h)
//   set_script("0 ENTER\n10\n30 SHOT\n");     // keys from script text, from retrace 0 on;
//                                             // a parse error fails the test
//   ScopedWorkDir dir;                        // a new empty working directory until the end
//   ScopedWorkDir game(WithGameData::yes);    //   ... holding a copy of the built game folder
//   std::optional<int> s = run_until_end([] { run_main_menu(); });  // the ProgramEnd status,
//                                             // or nullopt when the function just returned
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/input.h"
#include "platform/runtime.h"

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override { reset_platform(); }
    void TearDown() override { reset_platform(); }
};

// Parses text as a key script named "test script" and plays it from the current retrace.
void set_script(const std::string& text);

// art: the pictures, sprites, font and palettes a screen or stage cannot go without, and no
// data/ folder, so a test writes the level and table files it means.
enum class WithGameData { no, yes, art };

// Makes a fresh temporary directory the working directory; restores the old one and
// removes the directory on leaving. With game data, copies the built game folder in first.
class ScopedWorkDir {
public:
    explicit ScopedWorkDir(WithGameData data = WithGameData::no);
    ~ScopedWorkDir();
    ScopedWorkDir(const ScopedWorkDir&) = delete;
    ScopedWorkDir& operator=(const ScopedWorkDir&) = delete;
    const std::filesystem::path& path() const { return dir_; }

private:
    std::filesystem::path old_;
    std::filesystem::path dir_;
};

// Runs body; the status it ended the program with, or nullopt when it returned.
std::optional<int> run_until_end(const std::function<void()>& body);

// Writes bytes to a file below the working directory, creating its folders.
void write_file(const std::filesystem::path& name, const std::string& bytes);
std::string read_file(const std::filesystem::path& name);
// The names in the folder besides the ones given.
std::vector<std::string> others_in(const std::filesystem::path& folder, const std::vector<std::string>& known);

// The 16-bit samples (left, right) of a WAV file as the game writes it: a 44-byte header.
using Samples = std::vector<std::int16_t>;
Samples wav_samples(const std::string& bytes);
// The largest magnitude in stereo frames [from_frame, to_frame).
int peak(const Samples& s, std::size_t from_frame, std::size_t to_frame);
