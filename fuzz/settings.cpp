// SPDX-License-Identifier: MIT
// The settings file, read by start-up as the game starts.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "shell/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enter_game_copy();
    write_input("data/setup.dat", as_text(data, size));
    start_headless_run(2);
    // A refused settings file is a fine outcome; only a crash or a sanitizer report counts.
    run_to_end([] { (void)start_up(StartOptions{}); });
    return 0;
}
