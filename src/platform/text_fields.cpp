// SPDX-License-Identifier: MIT
// The game's text files read field by field.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "platform/files.h"
#include "platform/program.h"

namespace {

// Splits a text file held in memory into fields ended by a comma or a line end. open_text_read
// loads the whole file at position 0, and each read moves that position on, so callers must ask
// for integers and texts in the order the file holds them. At the end of the bytes an integer
// reads as 0 and a text as empty, with no error.
enum class FieldKind { integer, text };

bool is_blank(std::uint8_t c) { return c == ' ' || c == '\t'; }

std::string read_field(TextReader& file, FieldKind kind) {
    const std::vector<std::uint8_t>& b = file.bytes;
    std::size_t& p = file.pos;
    // Eleven characters hold the longest 32-bit value, -2147483648, sign included.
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
            // The comma behind a closing quote goes with the field, else the next read would stop
            // on it and return an empty field.
            if (p < b.size() && b[p] == ',') {
                ++p;
            } else if (p + 1 < b.size() && b[p] == '\r' && b[p + 1] == '\n') {
                p += 2;
            }
            break;
        }
        if (c == ',' && !quoted) break;
        // A line end stops even a quoted field, so an unclosed quote cannot swallow the next line.
        if (c == '\n') break;
        if (c == '\r') {
            if (p < b.size() && b[p] == '\n') ++p;
            break;
        }
        // Blanks part integers as commas do: "12 34" reads as 12, then 34.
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
        // The cap keeps the product within 64 bits yet beyond the 32-bit range: 9999999999 becomes
        // 4294967296 here, then 2147483647 in the clamp.
        value = std::min<std::int64_t>(value * 10 + (field[i] - '0'), std::int64_t{1} << 32);
    }
    if (negative) value = -value;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}


}  // namespace

TextReader open_text_read(const std::string& name) {
    Result<std::vector<std::uint8_t>> bytes = read_file_bytes(name, IfMissing::read_empty);
    // A missing file is no failure here: it comes back as empty bytes.
    if (!bytes) end_program_failed(bytes.error());
    return TextReader{std::move(bytes).value(), 0};
}

std::int32_t read_int_field(TextReader& file) { return parse_int(read_field(file, FieldKind::integer)); }

std::string read_text_field(TextReader& file) { return read_field(file, FieldKind::text); }

