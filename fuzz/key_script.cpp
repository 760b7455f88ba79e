// SPDX-License-Identifier: MIT
// A key script given to the run and, when it parses, played until retrace 300 or its END ends
// the run (SHOT lines write screenshots), recorded as it plays. The recording must parse again
// and name what the script named: a recording of any playback plays back itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_support.h"
#include "platform/runtime.h"
#include "platform/video.h"
#include "shell/run_head.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enter_game_copy();
    write_input("fuzz.keys", as_text(data, size));
    RunOptions options;
    options.script_file = "fuzz.keys";
    options.record_file = "fuzz.rec";
    options.frame_limit = 300;
    SessionStart named;
    options.read_head = [&named](const KeyScript& script) -> Result<std::string> {
        const Result<RecordingHead> head = read_recording_head(script);
        if (!head) return failure(head.error());
        named = head.value().session;
        return format_session_start(named);
    };
    if (!start_run(make_headless_backend(), options)) return 0;
    run_to_end([] {
        for (;;) wait_retrace();
    });
    finish_run();

    std::ifstream in("fuzz.rec", std::ios::binary);
    const std::string recorded{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const Result<KeyScript> again = parse_key_script(recorded, "fuzz.rec");
    if (!again) {
        std::fprintf(stderr, "tuvak fuzz: the recording does not parse: %s\n", again.error().c_str());
        std::abort();
    }
    const Result<RecordingHead> head = read_recording_head(again.value());
    if (!head) {
        std::fprintf(stderr, "tuvak fuzz: the recording's head does not read: %s\n", head.error().c_str());
        std::abort();
    }
    if (head.value().session != named) {
        std::fprintf(stderr, "tuvak fuzz: the recording names another stage or table than its script\n");
        std::abort();
    }
    return 0;
}
