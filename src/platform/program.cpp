// SPDX-License-Identifier: MIT
#include "platform/program.h"

#include <cstdint>
#include <cstdio>

// Ends the program by throwing, and cleans text before it reaches stderr. ProgramEnd does not
// derive from std::exception, so a handler for that type lets it pass. report_problem returns to
// its caller, whereas end_program_failed carries its message unescaped in the exception.
void end_program(int status) { throw ProgramEnd{status, {}}; }

void end_program_failed(const std::string& message) { throw ProgramEnd{1, message}; }

void report_problem(const std::string& message) {
    // A line break in the message comes out as \x0A, so the report stays on one line.
    std::fprintf(stderr, "tuvak: %s\n", printable_text(message).c_str());
}

std::string printable_text(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    const auto escape = [&](unsigned char c) {
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The length of a well-formed UTF-8 sequence starting here, 0 for none.
        std::size_t length = 0;
        std::uint32_t code = 0;
        // C0 and C1 could only begin overlong forms, and lead bytes above F4 would pass 10FFFF.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2, code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3, code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4, code = c & 0x07;
        }
        for (std::size_t k = 1; length != 0 && k < length; ++k) {
            // Past the end of text a 0 stands in, which fails the test below, so a cut-off
            // sequence is escaped.
            const auto next = i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
            if ((next & 0xC0) != 0x80) {
                length = 0;
                break;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // E0 80 80 decodes to 0 in three bytes and is refused here.
        const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        const bool invalid = code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF);
        // Only the first byte is escaped and reading resumes at the next: C2 85 becomes \xC2\x85.
        if (length == 0 || overlong || invalid || (code >= 0x80 && code < 0xA0)) {
            escape(c);
            ++i;
        } else if (code == 0xFEFF) {
            out += "<BOM>";
            i += length;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}
