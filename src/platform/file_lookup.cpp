// SPDX-License-Identifier: MIT
// Finding a game file: the data and save folders, names in any letter case, plain reads.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <span>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_lookup.h"
#include "platform/files.h"
#include "platform/numbers.h"

namespace fs = std::filesystem;

namespace {

// The entry of dir named like component in any letter case; empty when there is none. Of
// several, the first in byte order, so the choice does not depend on the directory order.
std::string find_ignoring_case(const fs::path& dir, const std::string& component) {
    std::error_code ec;
    std::string best;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (same_ignoring_case(entry, component) && (best.empty() || entry < best)) best = entry;
    }
    return best;
}

struct FileFolders {
    std::string data = ".";
    std::string save = ".";
    std::string no_save_reason;  // set when there is no folder the game may save in
};
FileFolders file_folders;

bool is_absolute(const std::string& name) { return !name.empty() && name[0] == '/'; }

// A file found in the player's own folder is named with that folder: it shadows the shipped
// one, and the player has to know which of the two is meant.
std::string shown_name(const std::string& name, const std::string& path) {
    if (is_absolute(name) || file_folders.save == file_folders.data) return name;
    const std::string& save = file_folders.save;
    if (path.size() > save.size() && path.compare(0, save.size(), save) == 0 && path[save.size()] == '/') return path;
    return name;
}

}  // namespace


// The name below base, each component matched without regard to case. Below "." the
// name keeps its relative form.
std::string resolve_below(const std::string& base, const std::string& name) {
    std::string resolved;
    fs::path dir = base;
    if (!name.empty() && name[0] == '/') {
        resolved.push_back('/');
        dir = "/";
    } else if (base != ".") {
        resolved = base;
    }
    // Once a component matches nothing, the rest cannot exist: their spelling stays.
    bool searching = true;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        std::string component = name.substr(start, end - start);
        start = end + 1;
        if (component.empty()) continue;
        if (searching && component != "." && component != "..") {
            std::error_code ec;
            if (!fs::exists(dir / component, ec)) {
                const std::string match = find_ignoring_case(dir, component);
                if (match.empty()) {
                    searching = false;
                } else {
                    component = match;
                }
            }
        }
        dir /= component;
        if (!resolved.empty() && resolved.back() != '/') resolved += '/';
        resolved += component;
    }
    return resolved;
}

void set_file_folders(const std::string& data, const std::string& save, const std::string& no_save_reason) {
    file_folders.data = data.empty() ? "." : data;
    file_folders.save = save.empty() ? "." : save;
    file_folders.no_save_reason = no_save_reason;
}

const std::string& data_folder() { return file_folders.data; }
const std::string& save_folder() { return file_folders.save; }

std::string resolve_path(const std::string& name) {
    if (is_absolute(name) || file_folders.save == file_folders.data) return resolve_below(file_folders.data, name);
    std::string saved = resolve_below(file_folders.save, name);
    std::error_code ec;
    if (fs::exists(saved, ec)) return saved;
    return resolve_below(file_folders.data, name);
}

std::string resolve_write_path(const std::string& name) {
    if (is_absolute(name)) return resolve_below(file_folders.data, name);
    std::string target = resolve_below(file_folders.save, name);
    if (file_folders.save == file_folders.data) return target;
    // The user's folder mirrors the game folder's layout, made as it is first needed.
    std::error_code ec;
    if (const fs::path parent = fs::path(target).parent_path(); !parent.empty()) fs::create_directories(parent, ec);
    return target;
}

bool file_exists(const std::string& name) {
    std::error_code ec;
    return fs::exists(resolve_path(name), ec);
}

const std::string& no_save_reason() { return file_folders.no_save_reason; }

namespace {

Failure too_big(const std::string& shown, std::size_t max_bytes) {
    return failure(shown + ": is bigger than " + std::to_string(max_bytes) + " bytes, the most accepted",
                   FailureKind::damaged);
}

}  // namespace

Result<std::vector<std::uint8_t>> read_path_bytes(const std::string& path, const std::string& shown,
                                                  IfMissing if_missing, std::size_t max_bytes, FileKinds kinds) {
    // Non-blocking: a pipe or a device in a file's place must not hang the game. One the
    // player named is waited for, as asked.
    const int open_flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | (kinds == FileKinds::plain_only ? O_NONBLOCK : 0);
    const int fd = ::open(path.c_str(), open_flags);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            if (if_missing == IfMissing::read_empty) return std::vector<std::uint8_t>{};
            return failure(shown + ": cannot find the file", FailureKind::missing);
        }
        return failure(shown + ": cannot open the file: " + std::strerror(errno));
    }
    struct stat info {};
    const bool stated = ::fstat(fd, &info) == 0;
    if (!stated || S_ISDIR(info.st_mode) || (kinds == FileKinds::plain_only && !S_ISREG(info.st_mode))) {
        const bool folder = stated && S_ISDIR(info.st_mode);
        ::close(fd);
        return failure(shown + (folder ? ": is a folder, expected a file" : ": is not a plain file, expected a file"),
                       FailureKind::not_a_file);
    }
    if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > max_bytes) {
        ::close(fd);
        return too_big(shown, max_bytes);
    }
    // Read up to one byte past the cap: a file may grow while it is read.
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const std::string why = std::strerror(errno);
            ::close(fd);
            return failure(shown + ": cannot read the file: " + why);
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (bytes.size() > max_bytes) {
            ::close(fd);
            return too_big(shown, max_bytes);
        }
    }
    ::close(fd);
    return bytes;
}

namespace {

std::string lower_case(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::map<std::string, std::vector<std::uint8_t>, std::less<>> stand_ins;

}  // namespace

void set_file_stand_in(const std::string& name, std::span<const std::uint8_t> bytes) {
    stand_ins[lower_case(name)].assign(bytes.begin(), bytes.end());
}

void clear_file_stand_ins() { stand_ins.clear(); }

Result<std::vector<std::uint8_t>> read_file_bytes(const std::string& name, IfMissing if_missing,
                                                  std::size_t max_bytes) {
    if (!stand_ins.empty()) {
        if (const auto found = stand_ins.find(lower_case(name)); found != stand_ins.end()) {
            if (found->second.size() > max_bytes) {
                return too_big(name, max_bytes);
            }
            return found->second;
        }
    }
    const std::string path = resolve_path(name);
    return read_path_bytes(path, shown_name(name, path), if_missing, max_bytes, FileKinds::plain_only);
}

Result<std::vector<std::uint8_t>> read_named_file_bytes(const std::string& path, std::size_t max_bytes) {
    if (!stand_ins.empty()) {
        if (const auto found = stand_ins.find(lower_case(path)); found != stand_ins.end()) {
            if (found->second.size() > max_bytes) return too_big(path, max_bytes);
            return found->second;
        }
    }
    return read_path_bytes(path, path, IfMissing::fail, max_bytes, FileKinds::any_named);
}

