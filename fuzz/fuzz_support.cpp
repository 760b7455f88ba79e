// SPDX-License-Identifier: MIT
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>

#include "platform/files.h"
#include "platform/input.h"
#include "platform/program.h"
#include "platform/runtime.h"

namespace fs = std::filesystem;

namespace {

// Holds the working copy's path for the whole process. Empty means no copy exists yet, which is
// how enter_game_copy tells its first call from later ones.
fs::path scratch_dir;

void remove_scratch_dir() {
    std::error_code ec;
    // Steps out first, since some systems refuse to delete the current directory. The error_code
    // overloads keep a filesystem failure from throwing inside an exit handler, which would
    // terminate the process.
    fs::current_path(fs::temp_directory_path(ec), ec);
    fs::remove_all(scratch_dir, ec);
}

}  // namespace

void enter_game_copy() {
    if (!scratch_dir.empty()) return;
    std::string pattern = (fs::temp_directory_path() / "tuvak-fuzz-XXXXXX").string();
    // mkdtemp creates the folder and overwrites the six X's in place, so pattern holds the real
    // path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("tuvak fuzz: cannot make a scratch folder");
        std::abort();
    }
    scratch_dir = pattern;
    std::atexit(remove_scratch_dir);
    fs::copy(TUVAK_GAME_DIR, scratch_dir, fs::copy_options::recursive);
    fs::current_path(scratch_dir);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(scratch_dir)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // Names are relative to the copy's root, so data/setup.dat inside it is registered as
        // "data/setup.dat".
        use_input(fs::relative(entry.path(), scratch_dir).string(), bytes);
    }
}

void use_input(const std::string& name, std::string_view bytes) {
    set_file_stand_in(name, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    // The view borrows the caller's buffer and is valid only as long as that is.
    return {reinterpret_cast<const char*>(data), size};
}

std::pair<std::string_view, std::string_view> split_at_nul(std::string_view text) {
    const std::size_t nul = text.find('\0');
    // Callers can spot a missing NUL by the first part being as long as text: "a\0" gives "a" and
    // "", but "a" gives "a" twice.
    if (nul == std::string_view::npos) return {text, text};
    return {text.substr(0, nul), text.substr(nul + 1)};
}

void write_input(const std::string& name, std::string_view bytes) {
    // Where the game would look: "Data/" finds the folder "data".
    const fs::path path(resolve_path(name));
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void start_headless_run(std::int64_t frame_limit, const std::string& script_file) {
    RunOptions options;
    options.frame_limit = frame_limit;
    options.script_file = script_file;
    const Result<void> started = start_run(make_headless_backend(), options);
    // The targets only name scripts that parse.
    if (!started) {
        std::fprintf(stderr, "tuvak fuzz: %s\n", started.error().c_str());
        std::abort();
    }
}

void run_to_end(const std::function<void()>& body) {
    try {
        // Only ProgramEnd is absorbed; any other exception leaves the target and counts as a
        // crash.
        body();
    } catch (const ProgramEnd&) {
    }
}
