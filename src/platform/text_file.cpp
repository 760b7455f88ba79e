#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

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

}  // namespace

std::string resolve_path(const std::string& name) {
    std::string resolved;
    fs::path dir = ".";
    if (!name.empty() && name[0] == '/') {
        resolved.push_back('/');
        dir = "/";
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
    const std::string target = resolve_path(file.name);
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
