// SPDX-License-Identifier: MIT
// A waiting run's bytes as the sender checks them, and the service's answers as it reads them:
// before the first NUL the answer's body, the whole input as the run.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "shell/score_sender_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = as_text(data, size);
    const Result<std::string> run = check_waiting_run(input);
    if (run && (run.value() != input || run.value().find('\0') != std::string::npos)) __builtin_trap();
    if (!run && run.error().empty()) __builtin_trap();

    const std::string_view body = split_at_nul(input).first;
    const int status = size > 0 ? 200 + data[0] % 300 : 202;
    const PostVerdict verdict = judge_post_answer(status, "application/json", body, body.substr(0, 12));
    if (verdict.outcome == PostOutcome::taken && (status != 202 || verdict.id <= 0)) __builtin_trap();
    if (verdict.outcome == PostOutcome::refused && verdict.why.empty()) __builtin_trap();
    const RunState state = describe_run_state(body);
    if (state.decided && state.line.empty()) __builtin_trap();
    return 0;
}
