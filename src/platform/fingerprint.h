// SPDX-License-Identifier: MIT
// A quick 64-bit fingerprint of bytes (FNV-1a): names a waiting run by its bytes, tells data
// folders and games' courses apart. No defence against anyone who wants two to match.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint64_t fingerprint_start = 14695981039346656037ull;

inline void mix_fingerprint(std::uint64_t& hash, const void* bytes, std::size_t count) {
    const auto* byte = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= byte[i];
        hash *= 1099511628211ull;
    }
}
