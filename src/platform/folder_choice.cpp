// SPDX-License-Identifier: MIT
// Where the game's files are: the data folder, and the folder it saves in.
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

namespace fs = std::filesystem;

namespace {

bool is_writable_folder(const fs::path& dir) { return ::access(dir.c_str(), W_OK | X_OK) == 0; }

// A folder the game can save in once it makes what is missing of it: its nearest existing
// ancestor is a folder it may write in.
bool can_become_save_folder(const fs::path& dir) {
    std::error_code ec;
    fs::path at = dir;
    for (int depth = 0; depth < 64 && !at.empty(); ++depth) {
        const fs::file_status status = fs::status(at, ec);
        if (ec && ec != std::errc::no_such_file_or_directory) return false;
        if (fs::exists(status)) return fs::is_directory(status) && is_writable_folder(at);
        if (at == at.parent_path()) return false;
        at = at.parent_path();
    }
    return false;
}

struct UserFolder {
    std::string path;    // empty: none can be had
    std::string reason;  // why not, when path is empty
};

// $XDG_DATA_HOME/tuvak, or ~/.local/share/tuvak when it is unset, relative or unusable: the
// folder SDL's pref path names on this system.
UserFolder user_data_folder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string tried;
    if (xdg != nullptr && xdg[0] == '/') {
        const fs::path dir = fs::path(xdg) / "tuvak";
        if (can_become_save_folder(dir)) return {dir.string(), {}};
        tried = "XDG_DATA_HOME (" + std::string(xdg) + ") cannot hold a folder the game writes in";
    } else {
        tried = xdg == nullptr || xdg[0] == '\0' ? "XDG_DATA_HOME is not set" : "XDG_DATA_HOME is not an absolute path";
    }
    if (home != nullptr && home[0] == '/') {
        const fs::path dir = fs::path(home) / ".local/share/tuvak";
        if (can_become_save_folder(dir)) return {dir.string(), {}};
        return {{}, tried + " and HOME (" + std::string(home) + ") cannot hold a folder the game writes in"};
    }
    return {{}, tried + " and HOME " + (home == nullptr || home[0] == '\0' ? "is not set" : "is not an absolute path")};
}

}  // namespace

FileFolderChoice choose_file_folders(const std::string& program_path) {
    std::error_code ec;
    fs::path program = fs::canonical("/proc/self/exe", ec);
    if (ec) program = fs::absolute(program_path, ec);
    const fs::path program_folder = program.parent_path();
    FileFolderChoice choice;
    // The relocatable game folder holds its data beside the program; an installed program
    // finds it through the layout of the install.
    const fs::path installed = program_folder / TUVAK_INSTALLED_DATA;
    fs::path data = program_folder;
    if (!fs::exists(resolve_below(program_folder.string(), "Graphic/MAIN.spr"), ec) && fs::is_directory(installed, ec)) {
        const fs::path found = fs::canonical(installed, ec);
        data = ec ? installed : found;
        choice.installed = true;
    }
    choice.data = data.string();
    const fs::path shipped_data = data / "data";
    // An installed copy saves in the player's folder even where the player owns the prefix:
    // the next install would put the shipped table back over the scores.
    if (!choice.installed && is_writable_folder(data) &&
        (!fs::is_directory(shipped_data, ec) || is_writable_folder(shipped_data))) {
        choice.save = choice.data;
        return choice;
    }
    const UserFolder user = user_data_folder();
    choice.save = user.path;
    if (choice.save.empty()) {
        choice.save = choice.data;
        choice.no_save_reason = "no folder to save in: " + user.reason;
    }
    return choice;
}

namespace {

// Fewer lines than the whole file holds, as a write cut short by a full disk leaves it. A last
// line without its line end still counts: the reader takes it whole.
bool is_cut_short(const std::vector<std::uint8_t>& bytes, std::size_t whole_lines) {
    std::size_t lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), std::uint8_t{'\n'}));
    if (!bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r') ++lines;
    return lines < whole_lines;
}

// Keeps the player's damaged copy under a name of its own (NAME.damaged, NAME.damaged2, ...)
// before the shipped one replaces it: a hard link, so the replacing rename leaves it whole.
Result<std::string> keep_aside(const std::string& saved, const Result<std::vector<std::uint8_t>>& bytes) {
    for (int n = 1; n <= 100; ++n) {
        const std::string aside = saved + ".damaged" + (n == 1 ? std::string() : std::to_string(n));
        if (::link(saved.c_str(), aside.c_str()) == 0) return aside;
        if (errno == EEXIST) continue;
        // A folder without hard links: a copy, of a file that could be read.
        if (!bytes) return failure(saved + ": cannot link it (" + std::strerror(errno) + ") nor read it");
        const std::string_view text(reinterpret_cast<const char*>(bytes.value().data()), bytes.value().size());
        const Result<void> copied = write_new_file(aside, text);
        if (copied) return aside;
        if (copied.kind() != FailureKind::exists) return copied.failed();
    }
    return failure(saved + ": a hundred damaged copies are kept already");
}

}  // namespace

Result<void> copy_to_save_folder(const std::string& name, std::size_t whole_lines) {
    if (save_folder() == data_folder() || !no_save_reason().empty()) return {};
    std::error_code ec;
    const std::string saved = resolve_below(save_folder(), name);
    // Under the save lock: another game's save, and its removal of temporary tables, wait.
    // Not waited for: a game saving it now has a table there, and the window is open.
    const Result<SaveLock> lock = lock_for_update(name, 0);
    if (!lock && lock.kind() == FailureKind::busy) return {};
    std::string replaced;
    if (fs::exists(saved, ec)) {
        // A copy that a full disk or a crash left empty or cut would shadow the shipped table
        // for ever: it is kept aside, replaced, and the player told where it went.
        const Result<std::vector<std::uint8_t>> own = read_file_bytes(name);
        if (own && !is_cut_short(own.value(), whole_lines)) return {};
        if (!own && own.kind() != FailureKind::damaged) return own.failed();
        if (own && own.value().empty()) {
            replaced = saved + ": was empty, replaced by the shipped table";
        } else {
            const Result<std::string> aside = keep_aside(saved, own);
            if (!aside) {
                return failure(saved + ": is damaged and cannot be kept aside, so it stays as it is: " + aside.error(),
                               FailureKind::damaged);
            }
            replaced = saved + ": was damaged; kept as " + aside.value() + " and replaced by the shipped table";
        }
    }
    const std::string shipped = resolve_below(data_folder(), name);
    const Result<std::vector<std::uint8_t>> bytes =
        read_path_bytes(shipped, shipped, IfMissing::read_empty, max_data_file_bytes);
    if (!bytes) return bytes.failed();
    // Nothing shipped, nothing to copy: the game starts from an empty table.
    if (bytes.value().empty()) return {};
    const std::string target = resolve_write_path(name);
    const std::string_view text(reinterpret_cast<const char*>(bytes.value().data()), bytes.value().size());
    if (Result<void> written = write_file_atomically(target, text); !written) {
        return failure(target + ": cannot copy the shipped file there: " + written.error(), written.kind());
    }
    if (!replaced.empty()) return failure(replaced, FailureKind::damaged);
    return {};
}

