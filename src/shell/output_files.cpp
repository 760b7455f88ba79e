// SPDX-License-Identifier: MIT
#include "shell/output_files.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include "platform/files.h"
#include "platform/numbers.h"

namespace fs = std::filesystem;

namespace {

// A file as the system knows it, whatever path reaches it: a bind mount, a hard link or a
// link in the name all lead to the same pair.
using FileId = std::pair<dev_t, ino_t>;

std::optional<FileId> id_of(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileId{info.st_dev, info.st_ino};
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool is_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// PREFIX, digits, SUFFIX: how screenshots are numbered.
bool is_numbered(std::string_view name, std::string_view prefix, std::string_view suffix) {
    return name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix) &&
           is_digits(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
}

// Names the game writes as it plays, whether or not they are there yet (lower case, relative
// to a game folder).
bool is_name_the_game_writes(std::string_view relative) {
    return relative == "data/hs.dat" || relative == "data/window.txt" || relative == "scores.url" ||
           relative.starts_with("runs-waiting/") || relative.starts_with("runs-refused/") ||
           is_numbered(relative, "screenshot", ".bmp") || is_numbered(relative, "shot", ".bmp");
}

// The player's own earlier outputs may be written again; nothing the game reads ends so.
bool is_output_name(std::string_view relative) {
    return !is_name_the_game_writes(relative) && (relative.ends_with(".wav") || relative.ends_with(".keys"));
}

// What the game's folders hold, by identity: each file with its name below its folder (lower
// case), each folder with the same and the lower-case names of what it holds.
struct GameFiles {
    struct File {
        std::string relative;
        std::string path;  // as found, for messages
    };
    std::map<FileId, File> files;
    struct Folder {
        std::string relative;  // "" for a game folder itself
        std::string path;
        std::map<std::string, std::string> entries;  // lower case -> the name as it is
    };
    std::map<FileId, Folder> folders;
};

// The game's folders are a few levels deep; a save folder pointed at a large tree is looked
// at only this far.
constexpr int max_depth = 4;
constexpr std::size_t max_entries = 50'000;

void add_folder(GameFiles& game, const std::string& path, const std::string& relative, int depth,
                std::size_t& seen) {
    const std::optional<FileId> id = id_of(path);
    if (!id || game.folders.contains(*id)) return;
    GameFiles::Folder& folder = game.folders[*id];
    folder.relative = relative;
    folder.path = path;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return;
    std::vector<std::pair<std::string, std::string>> below;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (++seen > max_entries) break;
        const std::string lowered = lower(name);
        folder.entries.emplace(lowered, name);
        const std::string full = path + "/" + name;
        const std::string named = relative.empty() ? lowered : relative + "/" + lowered;
        struct stat info {};
        if (::stat(full.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            below.emplace_back(full, named);
        } else {
            // A file with several names is the game's when any of them is.
            const auto [at, added] = game.files.emplace(FileId{info.st_dev, info.st_ino}, GameFiles::File{named, full});
            if (!added && is_output_name(at->second.relative)) at->second = {named, full};
        }
    }
    ::closedir(dir);
    if (depth + 1 >= max_depth) return;
    for (const auto& [full, named] : below) add_folder(game, full, named, depth + 1, seen);
}

GameFiles game_files(const FileFolderChoice& folders) {
    GameFiles game;
    std::size_t seen = 0;
    for (const std::string& folder : {folders.data, folders.save}) add_folder(game, folder, "", 0, seen);
    return game;
}

// Where a new file of this name would go: the deepest folder on the way that is there (the
// folders matched as written, else in any letter case as the game's lookup matches them) and
// the rest of the name below it.
std::optional<std::pair<FileId, std::string>> place_of(const std::string& file) {
    std::error_code ec;
    const fs::path whole = fs::absolute(file, ec);
    if (ec || !whole.has_filename()) return std::nullopt;
    fs::path at = whole.root_path();
    std::string rest;
    for (const fs::path& part : whole.parent_path().relative_path()) {
        if (!rest.empty()) {
            rest += part.string() + "/";
            continue;
        }
        fs::path next = at / part;
        if (!id_of(next.string())) {
            std::optional<fs::path> found;
            for (fs::directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec)) {
                if (same_ignoring_case(it->path().filename().string(), part.string())) {
                    found = it->path();
                    break;
                }
            }
            if (!found) {
                rest = part.string() + "/";
                continue;
            }
            next = *found;
        }
        at = next;
    }
    const std::optional<FileId> folder = id_of(at.string());
    if (!folder) return std::nullopt;
    return std::pair{*folder, rest + whole.filename().string()};
}

Failure overwrites(std::string_view option, const std::string& file, const std::string& what) {
    return failure(std::string(option) + " " + file + " would overwrite " + what + "; name a new file",
                   FailureKind::read_only);
}

Result<void> check_one(std::string_view option, const std::string& file, const GameFiles& game,
                       const std::optional<FileId>& program) {
    if (const std::optional<FileId> id = id_of(file)) {
        if (program && *id == *program) return overwrites(option, file, "the game's program");
        if (const auto found = game.files.find(*id); found != game.files.end() && !is_output_name(found->second.relative)) {
            return overwrites(option, file, "the game's own file " + found->second.path);
        }
    }
    const std::optional<std::pair<FileId, std::string>> place = place_of(file);
    if (!place) return {};
    const auto folder = game.folders.find(place->first);
    if (folder == game.folders.end()) return {};
    const std::string name = lower(place->second);
    const std::string relative = folder->second.relative.empty() ? name : folder->second.relative + "/" + name;
    // Another letter case of a file there would be found in its place by the game's lookup.
    if (is_name_the_game_writes(relative) || (!is_output_name(relative) && folder->second.entries.contains(name))) {
        const auto there = folder->second.entries.find(name);
        const std::string& shown = there == folder->second.entries.end() ? place->second : there->second;
        return overwrites(option, file, "the game's own file " + folder->second.path + "/" + shown);
    }
    return {};
}

bool same_file(const std::string& a, const std::string& b) {
    const std::optional<FileId> first = id_of(a);
    const std::optional<FileId> second = id_of(b);
    if (first && second) return *first == *second;
    // Neither there yet: the same folder and name.
    const auto place_a = place_of(a);
    const auto place_b = place_of(b);
    return place_a && place_b && *place_a == *place_b;
}

}  // namespace

Result<void> check_output_files(const CommandLine& options, const FileFolderChoice& folders,
                                const std::string& program_path) {
    const std::array<std::pair<std::string_view, const std::string*>, 2> outputs{{
        {"--record", &options.record_file},
        {"--wav", &options.wav_file},
    }};
    if (options.record_file.empty() && options.wav_file.empty()) return {};
    const GameFiles game = game_files(folders);
    const std::optional<FileId> program = id_of(program_path);
    for (const auto& [option, file] : outputs) {
        if (file->empty()) continue;
        if (!options.script_file.empty() && same_file(*file, options.script_file)) {
            return failure(std::string(option) + " " + *file + " would overwrite the key script it plays",
                           FailureKind::read_only);
        }
        if (Result<void> allowed = check_one(option, *file, game, program); !allowed) return allowed;
    }
    if (!options.record_file.empty() && !options.wav_file.empty() && same_file(options.record_file, options.wav_file)) {
        return failure("--record and --wav name the same file, " + options.wav_file, FailureKind::read_only);
    }
    return {};
}
