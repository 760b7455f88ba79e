// SPDX-License-Identifier: MIT
// A key script given to the run and, when it parses, played until retrace 300 ends the run
// (SHOT lines write screenshots).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enter_game_copy();
    write_input("fuzz.keys", as_text(data, size));
    RunOptions options;
    options.script_file = "fuzz.keys";
    options.frame_limit = 300;
    if (!start_run(make_headless_backend(), options)) return 0;
    run_to_end([] {
        for (;;) wait_retrace();
    });
    return 0;
}
