// SPDX-License-Identifier: MIT
#include "shell/score_sender_text.h"

#include <algorithm>
#include <cctype>

#include "platform/numbers.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool starts_with_ignoring_case(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && same_ignoring_case(text.substr(0, start.size()), start);
}

// Digits only, at most max_digits of them, so no conversion can overflow.
bool read_small_number(std::string_view text, std::size_t max_digits, std::int64_t& value) {
    if (text.empty() || text.size() > max_digits || !std::all_of(text.begin(), text.end(), is_digit)) return false;
    value = 0;
    for (const char c : text) value = value * 10 + (c - '0');
    return true;
}

Result<std::string> check_host_name(std::string_view host) {
    if (host.empty()) return failure("names no host");
    if (host.size() > 253) return failure("has a host name longer than 253 characters");
    std::size_t label = 0;
    for (const char c : host) {
        if (c == '.') {
            if (label == 0) return failure("has an empty part in its host name");
            label = 0;
        } else if (is_letter(c) || is_digit(c) || c == '-' || c == '_') {
            if (++label > 63) return failure("has a part of its host name longer than 63 characters");
        } else {
            return failure("has a character a host name cannot hold");
        }
    }
    return std::string(host);
}

Result<std::string> check_ipv6_literal(std::string_view host) {
    if (host.size() < 2 || host.size() > 45 || host.find(':') == std::string_view::npos ||
        !std::all_of(host.begin(), host.end(), [](char c) { return is_hex_digit(c) || c == ':' || c == '.'; })) {
        return failure("has no IPv6 address between its brackets");
    }
    return std::string(host);
}

bool is_path_character(char c) {
    return is_letter(c) || is_digit(c) || std::string_view("-._~%!$&'()*+,;=:@/").find(c) != std::string_view::npos;
}

void trim_blanks(std::string_view& text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
}

// --- A flat JSON object, read strictly: the service's answers are nothing more.

struct JsonCursor {
    std::string_view text;
    std::size_t pos = 0;

    void skip_space() {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r')) {
            ++pos;
        }
    }
    bool take(char c) {
        skip_space();
        if (pos < text.size() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    bool take_word(std::string_view word) {
        if (text.substr(pos, word.size()) != word) return false;
        pos += word.size();
        return true;
    }
};

void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool read_hex4(JsonCursor& in, std::uint32_t& code) {
    if (in.pos + 4 > in.text.size()) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = in.text[in.pos++];
        if (!is_hex_digit(c)) return false;
        code = code * 16 + static_cast<std::uint32_t>(is_digit(c) ? c - '0' : (std::tolower(c) - 'a' + 10));
    }
    return true;
}

bool read_json_string(JsonCursor& in, std::string& out) {
    if (!in.take('"')) return false;
    while (in.pos < in.text.size()) {
        const char c = in.text[in.pos++];
        if (c == '"') return true;
        if (static_cast<unsigned char>(c) < 0x20) return false;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (in.pos >= in.text.size()) return false;
        const char escape = in.text[in.pos++];
        switch (escape) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            std::uint32_t code = 0;
            if (!read_hex4(in, code)) return false;
            if (code >= 0xD800 && code < 0xDC00) {
                std::uint32_t low = 0;
                if (!in.take_word("\\u") || !read_hex4(in, low) || low < 0xDC00 || low >= 0xE000) return false;
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else if (code >= 0xDC00 && code < 0xE000) {
                return false;
            }
            append_utf8(out, code);
            break;
        }
        default: return false;
        }
    }
    return false;
}

bool read_json_value(JsonCursor& in, AnswerField& field) {
    in.skip_space();
    if (in.pos >= in.text.size()) return false;
    const char c = in.text[in.pos];
    if (c == '"') {
        field.is_text = true;
        return read_json_string(in, field.text);
    }
    if (in.take_word("true") || in.take_word("false") || in.take_word("null")) return true;
    // A number: an integer is kept when it fits in 18 digits; any other is read and left.
    const std::size_t start = in.pos;
    if (in.text[in.pos] == '-') ++in.pos;
    const std::size_t digits = in.pos;
    while (in.pos < in.text.size() && is_digit(in.text[in.pos])) ++in.pos;
    if (in.pos == digits) return false;
    const std::size_t integer_end = in.pos;
    if (in.pos < in.text.size() && in.text[in.pos] == '.') {
        ++in.pos;
        const std::size_t fraction = in.pos;
        while (in.pos < in.text.size() && is_digit(in.text[in.pos])) ++in.pos;
        if (in.pos == fraction) return false;
    }
    if (in.pos < in.text.size() && (in.text[in.pos] == 'e' || in.text[in.pos] == 'E')) {
        ++in.pos;
        if (in.pos < in.text.size() && (in.text[in.pos] == '+' || in.text[in.pos] == '-')) ++in.pos;
        const std::size_t exponent = in.pos;
        while (in.pos < in.text.size() && is_digit(in.text[in.pos])) ++in.pos;
        if (in.pos == exponent) return false;
    }
    std::int64_t value = 0;
    if (in.pos == integer_end && read_small_number(in.text.substr(digits, integer_end - digits), 18, value)) {
        field.is_number = true;
        field.number = in.text[start] == '-' ? -value : value;
    }
    return true;
}

}  // namespace

Result<ServiceAddress> parse_service_address(std::string_view url) {
    const auto refused = [&](const std::string& why) {
        // The address is cut short: it is shown to the player, and it may be anything.
        const std::string shown = url.size() > 80 ? std::string(url.substr(0, 80)) + "..." : std::string(url);
        return failure("the score service " + shown + " " + why);
    };
    if (url.size() > max_service_url_bytes) {
        return refused("is longer than " + std::to_string(max_service_url_bytes) + " characters");
    }
    if (!std::all_of(url.begin(), url.end(), [](char c) { return c > ' ' && c < 0x7F; })) {
        return refused("holds a blank, a control character or a byte that is not ASCII");
    }
    ServiceAddress address;
    std::string_view rest = url;
    if (starts_with_ignoring_case(rest, "https://")) {
        address.https = true;
        rest.remove_prefix(8);
    } else if (starts_with_ignoring_case(rest, "http://")) {
        rest.remove_prefix(7);
    } else {
        return refused("is not an http:// or https:// address");
    }
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    std::string_view path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    if (authority.find('@') != std::string_view::npos) return refused("names a user; give the address alone");
    if (url.find_first_of("?#") != std::string_view::npos) return refused("has a query or a fragment");
    std::string_view port_text;
    bool has_port = false;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return refused("has no ']' after its IPv6 address");
        const Result<std::string> host = check_ipv6_literal(authority.substr(1, close - 1));
        if (!host) return refused(host.error());
        address.host = host.value();
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return refused("has something other than a port after its IPv6 address");
            has_port = true;
            port_text = after.substr(1);
        }
    } else {
        const std::size_t colon = authority.find(':');
        const Result<std::string> host = check_host_name(authority.substr(0, colon));
        if (!host) return refused(host.error());
        address.host = host.value();
        if (colon != std::string_view::npos) {
            has_port = true;
            port_text = authority.substr(colon + 1);
        }
    }
    address.port = address.https ? 443 : 80;
    if (has_port) {
        std::int64_t port = 0;
        if (!read_small_number(port_text, 5, port) || port < 1 || port > 65535) {
            return refused("has a port that is not a number from 1 to 65535");
        }
        address.port = static_cast<int>(port);
    }
    if (!std::all_of(path.begin(), path.end(), is_path_character)) return refused("has a character a path cannot hold");
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    address.path = std::string(path);
    return address;
}

Result<std::string> read_service_file_text(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    while (!bytes.empty() && (bytes.front() == ' ' || bytes.front() == '\t' || bytes.front() == '\r' ||
                              bytes.front() == '\n')) {
        bytes.remove_prefix(1);
    }
    std::string_view line = bytes.substr(0, bytes.find('\n'));
    trim_blanks(line);
    return std::string(line);
}

Result<std::string> check_waiting_run(std::string_view bytes) {
    if (bytes.empty()) return failure("is empty, not a run");
    if (bytes.size() > max_run_bytes) {
        return failure("is bigger than " + std::to_string(max_run_bytes) + " bytes, the most the service takes");
    }
    if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
        return failure("holds a NUL byte at offset " + std::to_string(nul) + ", not a run's text");
    }
    return std::string(bytes);
}

Result<std::vector<AnswerField>> read_answer_object(std::string_view body) {
    JsonCursor in{body};
    std::vector<AnswerField> fields;
    const auto not_an_object = [] { return failure("the answer is not a flat JSON object"); };
    if (!in.take('{')) return not_an_object();
    if (!in.take('}')) {
        do {
            AnswerField field;
            // Keys are few and short in the service's answers; a flood of them is not one.
            if (fields.size() >= 64 || !read_json_string(in, field.name) || !in.take(':') ||
                !read_json_value(in, field)) {
                return not_an_object();
            }
            fields.push_back(std::move(field));
        } while (in.take(','));
        if (!in.take('}')) return not_an_object();
    }
    in.skip_space();
    if (in.pos != body.size()) return not_an_object();
    return fields;
}

const AnswerField* find_answer_field(const std::vector<AnswerField>& fields, std::string_view name) {
    const auto found = std::find_if(fields.begin(), fields.end(), [&](const AnswerField& f) { return f.name == name; });
    return found == fields.end() ? nullptr : &*found;
}

PostVerdict judge_post_answer(int status, std::string_view content_type, std::string_view body,
                              std::string_view retry_after) {
    PostVerdict verdict;
    verdict.why = "answered " + std::to_string(status);
    std::vector<AnswerField> fields;
    if (starts_with_ignoring_case(content_type, "application/json")) {
        Result<std::vector<AnswerField>> read = read_answer_object(body);
        if (read) fields = std::move(read).value();
    }
    const AnswerField* id = find_answer_field(fields, "id");
    const AnswerField* error = find_answer_field(fields, "error");
    if (status == 202) {
        if (id != nullptr && id->is_number && id->number > 0) {
            verdict.outcome = PostOutcome::taken;
            verdict.id = id->number;
        } else {
            verdict.why += " without the service's id";
        }
        return verdict;
    }
    const bool explained = error != nullptr && error->is_text && !error->text.empty();
    if ((status == 400 || status == 413 || status == 422) && explained) {
        verdict.outcome = PostOutcome::refused;
        verdict.why = error->text;
        return verdict;
    }
    // A proxy in front of the service refuses a body too big with a page of its own.
    if (status == 413) {
        verdict.outcome = PostOutcome::refused;
        verdict.why = "the run is bigger than the service takes (413)";
        return verdict;
    }
    if (status >= 300 && status < 400) verdict.why += ", a redirect: runs go only to the address as named";
    if (status == 200) verdict.why += ", not the service's 202";
    std::int64_t seconds = 0;
    std::string_view wait = retry_after;
    trim_blanks(wait);
    if (read_small_number(wait, 9, seconds)) verdict.retry_after_s = seconds;
    return verdict;
}

RunState describe_run_state(std::string_view body) {
    RunState described;
    const Result<std::vector<AnswerField>> read = read_answer_object(body);
    if (!read) return described;
    const std::vector<AnswerField>& fields = read.value();
    const AnswerField* state = find_answer_field(fields, "state");
    if (state == nullptr || !state->is_text) return described;
    const auto text_of = [&](std::string_view name) {
        const AnswerField* field = find_answer_field(fields, name);
        return field != nullptr && field->is_text ? field->text : std::string();
    };
    if (state->text == "refused") {
        described.decided = true;
        const std::string reason = text_of("reason");
        described.line = "the world table refused the run: " + (reason.empty() ? std::string("no reason given") : reason);
        return described;
    }
    if (state->text != "verified") return described;
    described.decided = true;
    const AnswerField* score = find_answer_field(fields, "score");
    const AnswerField* place = find_answer_field(fields, "place");
    const std::string category = text_of("category");
    std::string who = text_of("name");
    if (score != nullptr && score->is_number) who += " " + std::to_string(score->number);
    if (place != nullptr && place->is_number && place->number > 0) {
        described.line = who + " is number " + std::to_string(place->number) + " on the world table";
    } else {
        described.line = who + " was verified; it has no place on the world table";
    }
    if (!category.empty() && category != "main") described.line += " in the category " + category;
    return described;
}
