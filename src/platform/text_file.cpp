// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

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

}  // namespace

void set_file_folders(const std::string& data, const std::string& save) {
    file_folders.data = data.empty() ? "." : data;
    file_folders.save = save.empty() ? "." : save;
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

Result<std::vector<std::uint8_t>> read_file_bytes(const std::string& name, IfMissing if_missing,
                                                  std::size_t max_bytes) {
    const std::string path = resolve_path(name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            if (if_missing == IfMissing::read_empty) return std::vector<std::uint8_t>{};
            return failure(name + ": cannot find the file");
        }
        return failure(name + ": cannot open the file: " + std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        return failure(name + ": is a folder, expected a file");
    }
    // Read in chunks up to one byte past the cap: a device or a pipe may never end.
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const std::string why = std::strerror(errno);
            ::close(fd);
            return failure(name + ": cannot read the file: " + why);
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (bytes.size() > max_bytes) {
            ::close(fd);
            return failure(name + ": is bigger than " + std::to_string(max_bytes) + " bytes, the most accepted");
        }
    }
    ::close(fd);
    return bytes;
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

bool write_all(int fd, const std::string& bytes) {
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

Result<void> close_text_write(TextWriter& file) {
    const std::string target = follow_links(resolve_write_path(file.name));
    const std::string folder = folder_of(target);

    // Permission bits do not stop root, so a file its owner made read-only is refused here.
    struct stat info {};
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) return failure(target + ": is not a plain file, not replaced");
    if (exists && ((info.st_mode & S_IWUSR) == 0 || ::access(target.c_str(), W_OK) != 0)) {
        return failure(target + ": the file is read-only, not replaced");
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
    if (fd < 0) return failure(folder + ": cannot write in the folder: " + std::strerror(errno));
    passed_step(1);
    const auto give_up = [&](const std::string& what) {
        const std::string why = std::strerror(errno);
        ::close(fd);
        ::unlink(temp.c_str());
        return failure(target + ": " + what + ": " + why);
    };
    if (!write_all(fd, file.bytes)) return give_up("cannot write the file");
    passed_step(2);
    if (::fchmod(fd, mode) != 0) return give_up("cannot set the file's mode");
    if (::fsync(fd) != 0) return give_up("cannot write the file");
    if (::close(fd) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(temp.c_str());
        return failure(target + ": cannot write the file: " + why);
    }
    passed_step(3);
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(temp.c_str());
        return failure(target + ": cannot replace the file: " + why);
    }
    passed_step(4);
    // The rename lasts only once the folder is on the disk too.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    passed_step(5);
    return {};
}

namespace {

bool is_writable_folder(const fs::path& dir) { return ::access(dir.c_str(), W_OK | X_OK) == 0; }

// $XDG_DATA_HOME/tuvak, or ~/.local/share/tuvak when it is unset or relative: the folder
// SDL's pref path names on this system.
std::string user_data_folder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') return (fs::path(xdg) / "tuvak").string();
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return (fs::path(home) / ".local/share/tuvak").string();
    return {};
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
        data = fs::canonical(installed, ec);
    }
    choice.data = data.string();
    const fs::path shipped_data = data / "data";
    if (is_writable_folder(data) && (!fs::is_directory(shipped_data, ec) || is_writable_folder(shipped_data))) {
        choice.save = choice.data;
    } else {
        choice.save = user_data_folder();
        if (choice.save.empty()) choice.save = choice.data;
    }
    return choice;
}

Result<void> copy_to_save_folder(const std::string& name) {
    if (file_folders.save == file_folders.data) return {};
    std::error_code ec;
    if (fs::exists(resolve_below(file_folders.save, name), ec)) return {};
    // Nothing shipped, nothing to copy: the game starts from an empty table.
    const Result<std::vector<std::uint8_t>> bytes = read_file_bytes(name, IfMissing::read_empty);
    if (!bytes) return failure(bytes.error());
    if (bytes.value().empty()) return {};
    const std::string target = resolve_write_path(name);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.value().data()), static_cast<std::streamsize>(bytes.value().size()));
    out.close();
    if (!out) return failure(target + ": cannot copy the shipped file there");
    return {};
}
