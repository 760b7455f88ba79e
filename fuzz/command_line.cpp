// SPDX-License-Identifier: MIT
// The command line: the input's NUL-separated words as the arguments after the program name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "shell/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    std::string_view rest = as_text(data, size);
    while (!rest.empty()) {
        const auto [word, after] = split_at_nul(rest);
        args.emplace_back(word);
        if (word.size() == rest.size()) break;
        rest = after;
    }
    const Result<CommandLine> parsed = parse_command_line(args);
    // A failure must say why.
    if (!parsed && parsed.error().empty()) __builtin_trap();
    return 0;
}
