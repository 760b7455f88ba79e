// SPDX-License-Identifier: MIT
// The check of --wav and --record against the game's files: the input's NUL-separated words
// are the WAV, the recording and the script, named from inside a scratch game folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "shell/output_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    enter_game_copy();
    std::string_view rest = as_text(data, size);
    std::string words[3];
    for (std::string& word : words) {
        const auto [first, after] = split_at_nul(rest);
        word = first;
        rest = first.size() == rest.size() ? std::string_view{} : after;
    }
    CommandLine options;
    options.wav_file = words[0];
    options.record_file = words[1];
    options.script_file = words[2];
    const FileFolderChoice folders{".", ".", false, {}};
    const Result<void> allowed = check_output_files(options, folders);
    // A refusal says why, and the game's table is never allowed, whatever the letter case.
    if (!allowed && allowed.error().empty()) __builtin_trap();
    if (allowed && (words[0] == "data/hs.DAT" || words[0] == "DATA/HS.DAT" || words[1] == "./data/hs.dat")) {
        __builtin_trap();
    }
    return 0;
}
