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
    run_to_end([] { start_up(StartOptions{}); });
    return 0;
}
