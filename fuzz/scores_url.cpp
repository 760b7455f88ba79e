// SPDX-License-Identifier: MIT
// scores.url as the game reads it: the first line found in the file's bytes, then the address
// checked part by part.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "shell/score_sender_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Result<std::string> line = read_service_file_text(as_text(data, size));
    if (!line) return 0;
    const Result<ServiceAddress> address = parse_service_address(line.value());
    if (!address) {
        // A refusal says why, and shows at most a short piece of what it was given.
        if (address.error().empty() || address.error().size() > 300) __builtin_trap();
        return 0;
    }
    const ServiceAddress& a = address.value();
    if (a.host.empty() || a.port < 1 || a.port > 65535 || line.value().size() > max_service_url_bytes) __builtin_trap();
    if (!a.path.empty() && (a.path.front() != '/' || a.path.back() == '/')) __builtin_trap();
    return 0;
}
