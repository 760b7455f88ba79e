// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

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

bool read_file_bytes(const std::string& name, std::vector<std::uint8_t>& out) {
    out.clear();
    std::ifstream in(resolve_path(name), std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

TextReader open_text_read(const std::string& name) {
    TextReader file;
    read_file_bytes(name, file.bytes);
    return file;
}

std::int32_t read_int_field(TextReader& file) { return parse_int(read_field(file, FieldKind::integer)); }

std::string read_text_field(TextReader& file) { return read_field(file, FieldKind::text); }

TextWriter open_text_write(const std::string& name) { return TextWriter{name, {}}; }

void write_text_line(TextWriter& file, std::string_view text) {
    file.bytes += text;
    file.bytes += "\r\n";
}

Result<void> close_text_write(TextWriter& file) {
    const std::string target = resolve_write_path(file.name);
    const std::string temp = target + ".tmp";
    std::error_code ec;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return failure(temp + ": cannot create the file");
        out.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
        out.close();
        if (!out) {
            fs::remove(temp, ec);
            return failure(temp + ": cannot write the file");
        }
    }
    fs::rename(temp, target, ec);
    if (ec) {
        const std::string why = ec.message();
        fs::remove(temp, ec);
        return failure(target + ": cannot replace the file: " + why);
    }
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
    std::vector<std::uint8_t> bytes;
    if (!read_file_bytes(name, bytes)) return {};
    const std::string target = resolve_write_path(name);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return failure(target + ": cannot copy the shipped file there");
    return {};
}
