// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <limits>
#include <map>
#include <span>
#include <system_error>
#include <utility>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/input.h"
#include "platform/program.h"

namespace fs = std::filesystem;

namespace {

bool same_ignoring_case(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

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

enum class FieldKind { integer, text };

bool is_blank(std::uint8_t c) { return c == ' ' || c == '\t'; }

std::string read_field(TextReader& file, FieldKind kind) {
    const std::vector<std::uint8_t>& b = file.bytes;
    std::size_t& p = file.pos;
    const std::size_t limit = kind == FieldKind::integer ? 11 : 1024;

    while (p < b.size() && (is_blank(b[p]) || b[p] == '\r' || b[p] == '\n')) ++p;

    std::string field;
    bool first = true;
    bool quoted = false;
    while (p < b.size() && field.size() < limit) {
        const std::uint8_t c = b[p++];
        const bool at_start = first;
        first = false;
        if (c == '"' && at_start) {
            quoted = true;
            continue;
        }
        if (c == '"' && quoted) {
            quoted = false;
            if (kind == FieldKind::integer) continue;
            while (p < b.size() && is_blank(b[p])) ++p;
            if (p < b.size() && b[p] == ',') {
                ++p;
            } else if (p + 1 < b.size() && b[p] == '\r' && b[p + 1] == '\n') {
                p += 2;
            }
            break;
        }
        if (c == ',' && !quoted) break;
        if (c == '\n') break;
        if (c == '\r') {
            if (p < b.size() && b[p] == '\n') ++p;
            break;
        }
        if (is_blank(c) && !quoted && kind == FieldKind::integer) {
            if (!field.empty()) break;
            continue;
        }
        field += static_cast<char>(c);
    }
    return field;
}

// Blanks, a sign, digits up to the first other character; beyond 32 bits it saturates.
std::int32_t parse_int(const std::string& field) {
    std::size_t i = 0;
    while (i < field.size() && is_blank(static_cast<std::uint8_t>(field[i]))) ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
    std::int64_t value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
        value = std::min<std::int64_t>(value * 10 + (field[i] - '0'), std::int64_t{1} << 32);
    }
    if (negative) value = -value;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

struct FileFolders {
    std::string data = ".";
    std::string save = ".";
    std::string no_save_reason;  // set when there is no folder the game may save in
};
FileFolders file_folders;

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

namespace {

Failure too_big(const std::string& shown, std::size_t max_bytes) {
    return failure(shown + ": is bigger than " + std::to_string(max_bytes) + " bytes, the most accepted",
                   FailureKind::damaged);
}

Result<std::vector<std::uint8_t>> read_path_bytes(const std::string& path, const std::string& shown,
                                                  IfMissing if_missing, std::size_t max_bytes) {
    // Non-blocking: a pipe or a device in a file's place must not hang the game.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            if (if_missing == IfMissing::read_empty) return std::vector<std::uint8_t>{};
            return failure(shown + ": cannot find the file", FailureKind::missing);
        }
        return failure(shown + ": cannot open the file: " + std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const bool folder = S_ISDIR(info.st_mode);
        ::close(fd);
        return failure(shown + (folder ? ": is a folder, expected a file" : ": is not a plain file, expected a file"),
                       FailureKind::not_a_file);
    }
    if (static_cast<std::uint64_t>(info.st_size) > max_bytes) {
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

}  // namespace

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
    return read_path_bytes(path, shown_name(name, path), if_missing, max_bytes);
}

TextReader open_text_read(const std::string& name) {
    Result<std::vector<std::uint8_t>> bytes = read_file_bytes(name, IfMissing::read_empty);
    if (!bytes) end_program_failed(bytes.error());
    return TextReader{std::move(bytes).value(), 0};
}

std::int32_t read_int_field(TextReader& file) { return parse_int(read_field(file, FieldKind::integer)); }

std::string read_text_field(TextReader& file) { return read_field(file, FieldKind::text); }

TextWriter open_text_write(const std::string& name) { return TextWriter{name, {}}; }

void write_text_line(TextWriter& file, std::string_view text) {
    file.bytes += text;
    file.bytes += "\r\n";
}

namespace {

void (*save_step_hook)(int step) = nullptr;

void passed_step(int step) {
    if (save_step_hook != nullptr) save_step_hook(step);
}

// The file a name finally stands for: a link is followed to its target, so saving keeps it a link.
std::string follow_links(const std::string& path) {
    std::error_code ec;
    fs::path at = path;
    for (int hops = 0; hops < 40 && fs::is_symlink(at, ec); ++hops) {
        const fs::path next = fs::read_symlink(at, ec);
        if (ec) break;
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return at.string();
}

std::string folder_of(const std::string& path) {
    const std::string folder = fs::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

bool write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

void set_save_step_hook(void (*hook)(int step)) { save_step_hook = hook; }

namespace {

FailureKind kind_of_errno(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return FailureKind::no_space;
    case EROFS:
    case EACCES:
    case EPERM:
        return FailureKind::folder;
    default:
        return FailureKind::other;
    }
}

Failure failure_of_errno(const std::string& what, int error) {
    return failure(what + ": " + std::strerror(error), kind_of_errno(error));
}

}  // namespace

Result<void> write_file_atomically(const std::string& path, std::string_view bytes) {
    if (!file_folders.no_save_reason.empty()) return failure(file_folders.no_save_reason, FailureKind::no_save_folder);
    const std::string target = follow_links(path);
    const std::string folder = folder_of(target);

    // Permission bits do not stop root, so a file its owner made read-only is refused here.
    struct stat info {};
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        return failure(target + ": is not a plain file, not replaced", FailureKind::not_a_file);
    }
    if (exists && ((info.st_mode & S_IWUSR) == 0 || ::access(target.c_str(), W_OK) != 0)) {
        return failure(target + ": the file is read-only, not replaced", FailureKind::read_only);
    }
    mode_t mode = 0;
    if (exists) {
        mode = info.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    std::string temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        const int error = errno;
        const FailureKind kind = kind_of_errno(error);
        return failure(folder + ": cannot write in the folder: " + std::strerror(error),
                       kind == FailureKind::other ? FailureKind::folder : kind);
    }
    passed_step(1);
    const auto give_up = [&](const std::string& what) {
        const int error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return failure_of_errno(target + ": " + what, error);
    };
    if (!write_all(fd, bytes)) return give_up("cannot write the file");
    passed_step(2);
    if (::fchmod(fd, mode) != 0) return give_up("cannot set the file's mode");
    if (::fsync(fd) != 0) return give_up("cannot write the file");
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return failure_of_errno(target + ": cannot write the file", error);
    }
    passed_step(3);
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return failure_of_errno(target + ": cannot replace the file", error);
    }
    passed_step(4);
    // The rename lasts only once the folder is on the disk too; a folder that cannot be
    // synced may lose the new file, so the save is not reported as done.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return failure_of_errno(folder + ": cannot sync the folder", errno);
    const bool synced = ::fsync(dir) == 0 || errno == EINVAL;
    const int sync_error = errno;
    ::close(dir);
    if (!synced) return failure_of_errno(folder + ": cannot sync the folder", sync_error);
    passed_step(5);
    return {};
}

Result<void> write_new_file(const std::string& path, std::string_view bytes) {
    if (!file_folders.no_save_reason.empty()) return failure(file_folders.no_save_reason, FailureKind::no_save_folder);
    // Exclusive: of two games taking the same number, one finds it taken and moves on.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        const int error = errno;
        if (error == EEXIST) return failure(path + ": is there already", FailureKind::exists);
        return failure_of_errno(path + ": cannot create the file", error);
    }
    if (!write_all(fd, bytes)) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        return failure_of_errno(path + ": cannot write the file", error);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        return failure_of_errno(path + ": cannot write the file", error);
    }
    return {};
}

Result<void> close_text_write(TextWriter& file) {
    return write_file_atomically(resolve_write_path(file.name), file.bytes);
}

SaveLock::SaveLock(SaveLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
SaveLock& SaveLock::operator=(SaveLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}
SaveLock::~SaveLock() {
    // Closing the last descriptor of the lock file lets the lock go.
    if (fd_ >= 0) ::close(fd_);
}

Result<SaveLock> lock_for_update(const std::string& name, int wait_ms) {
    if (!file_folders.no_save_reason.empty()) return failure(file_folders.no_save_reason, FailureKind::no_save_folder);
    // The folder holding the file is the lock: it is there whenever the file can be saved,
    // needs no write permission to lock, and leaves no lock file behind.
    const std::string folder = folder_of(follow_links(resolve_write_path(name)));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failure_of_errno(folder + ": cannot open the folder to lock it", errno);
    SaveLock lock;
    lock.fd_ = fd;
    // The holder keeps the lock for one read and write: a few milliseconds.
    for (int waited_ms = 0;; waited_ms += 10) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
        if (errno != EWOULDBLOCK && errno != EINTR) return failure_of_errno(folder + ": cannot lock the folder", errno);
        if (waited_ms >= wait_ms) return failure(folder + ": another game keeps the folder locked", FailureKind::busy);
        ::usleep(10'000);
    }
}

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

// Fewer lines than the whole file holds, as a write cut short by a full disk leaves it.
bool is_cut_short(const std::vector<std::uint8_t>& bytes, std::size_t whole_lines) {
    return static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), std::uint8_t{'\n'})) < whole_lines;
}

}  // namespace

Result<void> copy_to_save_folder(const std::string& name, std::size_t whole_lines) {
    if (file_folders.save == file_folders.data || !file_folders.no_save_reason.empty()) return {};
    std::error_code ec;
    const std::string saved = resolve_below(file_folders.save, name);
    std::string replaced;
    if (fs::exists(saved, ec)) {
        // A copy that a full disk or a crash left empty or cut would shadow the shipped table
        // for ever: it is replaced, and the player told.
        const Result<std::vector<std::uint8_t>> own = read_file_bytes(name);
        if (own && !is_cut_short(own.value(), whole_lines)) return {};
        if (!own && own.kind() != FailureKind::damaged) return own.failed();
        replaced = saved + ": was empty or damaged, replaced by the shipped table";
    }
    const std::string shipped = resolve_below(file_folders.data, name);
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
