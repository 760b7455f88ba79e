// SPDX-License-Identifier: MIT
// The settings file, read as start-up reads it when the game starts.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "shell/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enter_game_copy();
    use_input("data/setup.dat", as_text(data, size));
    // A refused settings file is a fine outcome; only a crash or a sanitizer report counts.
    run_to_end([] { read_setup_file(); });
    return 0;
}
