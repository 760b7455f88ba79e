// SPDX-License-Identifier: MIT
#include "platform/files.h"
#include "shell/output_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <regex>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The name made whole, links followed as far as they lead, the rest as written.
fs::path full_path(const std::string& name) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(name, ec);
    if (ec) return name;
    const fs::path full = fs::weakly_canonical(absolute, ec);
    return ec ? absolute : full;
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) || full_path(a) == full_path(b);
}

// The part of path below folder, or empty when it is not below it.
std::string below(const fs::path& path, const std::string& folder) {
    const std::string base = full_path(folder).string();
    const std::string whole = path.string();
    if (base.empty() || whole.size() <= base.size() + 1 || whole.compare(0, base.size(), base) != 0) return {};
    if (base.back() != '/' && whole[base.size()] != '/') return {};
    return whole.substr(base.back() == '/' ? base.size() : base.size() + 1);
}

// Names the game writes as it plays, whether or not they are there yet.
bool is_name_the_game_writes(const std::string& relative) {
    static const std::regex written(
        R"(data/hs\.dat|data/window\.txt|screenshot[0-9]+\.bmp|shot[0-9]+\.bmp|scores\.url|runs-waiting/.*)");
    return std::regex_match(lower(relative), written);
}

// A file of the folder in any letter case, as the game's own lookup would find it.
bool exists_ignoring_case(const std::string& folder, const std::string& relative) {
    fs::path at = full_path(folder);
    std::error_code ec;
    for (const fs::path& part : fs::path(relative)) {
        if (fs::exists(at / part, ec)) {
            at /= part;
            continue;
        }
        bool found = false;
        for (fs::directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec)) {
            if (lower(it->path().filename().string()) == lower(part.string())) {
                at = it->path();
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

// The player's own earlier outputs may be written again; nothing the game reads ends so.
bool is_output_name(const std::string& relative) {
    const std::string name = lower(relative);
    return name.ends_with(".wav") || name.ends_with(".keys");
}

Result<void> check_one(std::string_view option, const std::string& file, const FileFolderChoice& folders) {
    const fs::path path = full_path(file);
    for (const std::string& folder : {folders.data, folders.save}) {
        const std::string relative = below(path, folder);
        if (relative.empty()) continue;
        if (is_name_the_game_writes(relative) || (!is_output_name(relative) && exists_ignoring_case(folder, relative))) {
            return failure(std::string(option) + " " + file + " would overwrite the game's own file " +
                               (full_path(folder) / relative).string() + "; name a new file",
                           FailureKind::read_only);
        }
    }
    return {};
}

}  // namespace

Result<void> check_output_files(const CommandLine& options, const FileFolderChoice& folders) {
    const std::array<std::pair<std::string_view, const std::string*>, 2> outputs{{
        {"--record", &options.record_file},
        {"--wav", &options.wav_file},
    }};
    for (const auto& [option, file] : outputs) {
        if (file->empty()) continue;
        if (!options.script_file.empty() && same_file(*file, options.script_file)) {
            return failure(std::string(option) + " " + *file + " would overwrite the key script it plays",
                           FailureKind::read_only);
        }
        if (Result<void> allowed = check_one(option, *file, folders); !allowed) return allowed;
    }
    if (!options.record_file.empty() && !options.wav_file.empty() && same_file(options.record_file, options.wav_file)) {
        return failure("--record and --wav name the same file, " + options.wav_file, FailureKind::read_only);
    }
    return {};
}
