// SPDX-License-Identifier: MIT
// What the score sender reads, checked before any library sees it: the service's address,
// scores.url, a waiting run, and the service's answers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

// The service's own cap on a run; a bigger one could never be taken.
inline constexpr std::size_t max_run_bytes = std::size_t{256} << 10;
// No address of a service comes near this.
inline constexpr std::size_t max_service_url_bytes = 2048;
// scores.url holds one address and perhaps a comment or two.
inline constexpr std::size_t max_service_file_bytes = 8192;

struct ServiceAddress {
    bool https = false;
    std::string host;  // a name or an IPv4 address, or an IPv6 one without its brackets
    int port = 0;      // 1 to 65535; the scheme's when the address names none
    std::string path;  // the service's prefix: empty or starting with '/', no trailing '/'
};

// An http:// or https:// address with a host, an optional port and an optional path.
Result<ServiceAddress> parse_service_address(std::string_view url);
// The address as given in scores.url's bytes: the first line, byte-order mark and blanks
// trimmed; empty when the file holds none.
Result<std::string> read_service_file_text(std::string_view bytes);
// A waiting run's bytes as the sender posts them: text within max_run_bytes.
Result<std::string> check_waiting_run(std::string_view bytes);

// One value of a flat JSON object, as the service answers.
struct AnswerField {
    std::string name;
    bool is_number = false;
    bool is_text = false;
    std::int64_t number = 0;
    std::string text;
};
// The fields of a flat JSON object; a failure for anything else (nesting, bad escapes,
// trailing bytes), which is then not the service's answer.
Result<std::vector<AnswerField>> read_answer_object(std::string_view body);
const AnswerField* find_answer_field(const std::vector<AnswerField>& fields, std::string_view name);

// What a POST's answer means for the run.
enum class PostOutcome { taken, refused, waits };
struct PostVerdict {
    PostOutcome outcome = PostOutcome::waits;
    std::int64_t id = 0;           // taken: the service's id
    std::string why;               // refused: the service's reason; waits: what was answered
    std::int64_t retry_after_s = 0;  // waits: the service's Retry-After, 0 when none
};
// Only the service's own 202 with an id takes a run, and only its explained refusal of the
// run itself (400, 413, 422 with an "error") refuses it; anything else keeps it waiting.
PostVerdict judge_post_answer(int status, std::string_view content_type, std::string_view body,
                              std::string_view retry_after);

// A line about a run's state from GET /api/runs/ID; empty while it is not decided yet.
struct RunState {
    bool decided = false;
    std::string line;
};
RunState describe_run_state(std::string_view body);
