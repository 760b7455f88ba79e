// SPDX-License-Identifier: MIT
#include "platform/pixel_loops.h"

#include <array>
#include <bit>
#include <cstring>

#include "platform/input.h"
#include "platform/video.h"

#if defined(__x86_64__) && defined(__GNUC__)
// Draws rows of pixels with colour 0 left out, and turns pages of colour indices into 32-bit
// colours, in versions for different instruction sets. Two shared inline loops serve the plain and
// AVX2 versions, while AVX-512 and WebAssembly have code of their own. On first use the processor
// is asked what it supports and a list is kept, widest first and plain last. pixel_loops then
// hands out the first entry unless use_pixel_loops has set another, and callers go through its
// function pointers.
#define TUVAK_X86_VARIANTS 1
#include <immintrin.h>
#endif
#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

namespace {

// dst moves on by a full page width per row, while src moves by its own pitch.
constexpr std::size_t page_pitch = screen_width;

// Takes bytes from the low end and pushes them up, so 0x0102 becomes 0x0201000000000000.
[[maybe_unused]] std::uint64_t byte_reversed(std::uint64_t v) {
    std::uint64_t r = 0;
    for (int i = 0; i < 8; ++i, v >>= 8) r = r << 8 | (v & 0xff);
    return r;
}

// The plain loops are written once and built again inside each wider variant, so the
// compiler vectorises them for that instruction set.
[[gnu::always_inline]] inline void draw_transparent_rows(std::uint8_t* __restrict dst,
                                                         const std::uint8_t* __restrict src, std::size_t run,
                                                         std::size_t rows, std::size_t src_pitch) {
    for (; rows > 0; --rows, dst += page_pitch, src += src_pitch) {
        // A select that always stores vectorises; a conditional store would go pixel by pixel.
        for (std::size_t i = 0; i < run; ++i) {
            const std::uint8_t colour = src[i];
            dst[i] = colour != 0 ? colour : dst[i];
        }
    }
}

// Works in whole blocks, so an n that is no multiple of 64 would read and write past the end; a
// page of 64000 pixels is 1000 blocks. A skipped block leaves out untouched, so out must still
// hold the colours made from last, and a changed lut reaches unchanged pixels only with
// skip_unchanged off.
[[gnu::always_inline]] inline std::size_t look_up_blocks(const std::uint8_t* __restrict page,
                                                         const std::uint32_t* __restrict lut,
                                                         std::uint32_t* __restrict out,
                                                         std::uint8_t* __restrict last, std::size_t n,
                                                         bool skip_unchanged) {
    std::size_t looked_up = 0;
    for (std::size_t i = 0; i < n; i += lookup_block_px) {
        if (skip_unchanged && std::memcmp(page + i, last + i, lookup_block_px) == 0) continue;
        std::memcpy(last + i, page + i, lookup_block_px);
        // Eight indices a load, taken apart by shifts; two colours a 64-bit store.
        for (std::size_t x = i; x < i + lookup_block_px; x += 8) {
            std::uint64_t indices = 0;
            std::memcpy(&indices, page + x, sizeof indices);
            if constexpr (std::endian::native != std::endian::little) indices = byte_reversed(indices);
            for (std::size_t k = 0; k < 8; k += 2) {
                // Each pair joins two neighbouring pixels: k = 2 takes its low half from bits 16
                // to 23 of indices and its high half from bits 24 to 31.
                const std::uint64_t pair =
                    lut[(indices >> (8 * k)) & 0xff] | std::uint64_t{lut[(indices >> (8 * k + 8)) & 0xff]} << 32;
                std::memcpy(out + x + k, &pair, sizeof pair);
            }
        }
        ++looked_up;
    }
    return looked_up;
}

void draw_transparent_plain(std::uint8_t* dst, const std::uint8_t* src, std::size_t run, std::size_t rows,
                            std::size_t src_pitch) {
    draw_transparent_rows(dst, src, run, rows, src_pitch);
}

std::size_t look_up_colours_plain(const std::uint8_t* page, const std::uint32_t* lut, std::uint32_t* out,
                                  std::uint8_t* last, std::size_t n, bool skip_unchanged) {
    return look_up_blocks(page, lut, out, last, n, skip_unchanged);
}

#ifdef TUVAK_X86_VARIANTS

// Executing this without AVX2 would be an illegal instruction, so find_variants lists it only
// after asking the processor.
[[gnu::target("avx2")]] void draw_transparent_avx2(std::uint8_t* dst, const std::uint8_t* src, std::size_t run,
                                                   std::size_t rows, std::size_t src_pitch) {
    draw_transparent_rows(dst, src, run, rows, src_pitch);
}

[[gnu::target("avx2")]] std::size_t look_up_colours_avx2(const std::uint8_t* page, const std::uint32_t* lut,
                                                         std::uint32_t* out, std::uint8_t* last, std::size_t n,
                                                         bool skip_unchanged) {
    return look_up_blocks(page, lut, out, last, n, skip_unchanged);
}

// A mask store writes only the bytes whose colour is not 0: no read of the page at all.
[[gnu::target("avx512f,avx512bw")]] void draw_transparent_avx512(std::uint8_t* dst, const std::uint8_t* src,
                                                                 std::size_t run, std::size_t rows,
                                                                 std::size_t src_pitch) {
    const std::size_t whole = run & ~std::size_t{63};
    // One bit for each pixel left after the whole blocks: a run of 70 gives whole = 64 and tail =
    // 0x3f, and a run of 128 gives a tail of 0, which skips the last step.
    const __mmask64 tail = (std::uint64_t{1} << (run & 63)) - 1;
    for (; rows > 0; --rows, dst += page_pitch, src += src_pitch) {
        std::size_t i = 0;
        for (; i < whole; i += 64) {
            const __m512i colours = _mm512_loadu_si512(src + i);
            _mm512_mask_storeu_epi8(dst + i, _mm512_test_epi8_mask(colours, colours), colours);
        }
        if (tail != 0) {
            // Bytes outside tail are neither read nor able to fault, and they load as 0, so the
            // test below leaves their place on the page alone as well.
            const __m512i colours = _mm512_maskz_loadu_epi8(tail, src + i);
            _mm512_mask_storeu_epi8(dst + i, _mm512_test_epi8_mask(colours, colours), colours);
        }
    }
}

// The lookup held in registers: for each of blue, green and red, 256 bytes in four
// registers, looked up 64 pixels at a time by two 128-entry byte permutes and a select on
// bit 7 of the index.
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] std::size_t look_up_colours_avx512(
    const std::uint8_t* page, const std::uint32_t* lut, std::uint32_t* out, std::uint8_t* last, std::size_t n,
    bool skip_unchanged) {
    // Splits lut into one 256-byte table per colour component, lowest byte first. This is done on
    // every call, so a changed lut needs no separate notice.
    alignas(64) std::array<std::array<std::uint8_t, 256>, 3> bytes{};
    for (int index = 0; index < 256; ++index) {
        for (int c = 0; c < 3; ++c) bytes[c][index] = static_cast<std::uint8_t>(lut[index] >> (8 * c));
    }
    __m512i table[3][4];
    for (int c = 0; c < 3; ++c) {
        // Register q holds the entries from 64 * q on, so q = 3 covers indices 192 to 255.
        for (int q = 0; q < 4; ++q) table[c][q] = _mm512_load_si512(bytes[c].data() + 64 * q);
    }
    // The unpacks below interleave within 128-bit lanes; this order of the pixels makes
    // them come out in page order.
    alignas(64) std::array<std::uint8_t, 64> lane_order{};
    for (int lane = 0; lane < 4; ++lane) {
        for (int quarter = 0; quarter < 4; ++quarter) {
            for (int j = 0; j < 4; ++j) {
                // Lane 0 receives pixels 0-3, 16-19, 32-35 and 48-51, and lane 1 the same shifted
                // by four: 4-7, 20-23 and so on.
                lane_order[16 * lane + 4 * quarter + j] = static_cast<std::uint8_t>(16 * quarter + 4 * lane + j);
            }
        }
    }
    const __m512i order = _mm512_load_si512(lane_order.data());
    // The fourth byte is set to 0xff here and not taken from lut, so the result equals the plain
    // loop's for entries whose top byte is 0xff.
    const __m512i opaque = _mm512_set1_epi8(static_cast<char>(0xff));

    std::size_t looked_up = 0;
    for (std::size_t i = 0; i < n; i += lookup_block_px) {
        const __m512i indices = _mm512_loadu_si512(page + i);
        // An empty mask means all 64 indices equal those of the last call.
        if (skip_unchanged && _mm512_cmpneq_epi8_mask(indices, _mm512_loadu_si512(last + i)) == 0) continue;
        _mm512_storeu_si512(last + i, indices);
        // The zero-masked form: GCC 12's plain one warns of an undefined input it never reads.
        const __m512i ordered = _mm512_maskz_permutexvar_epi8(~__mmask64{0}, order, indices);
        const __mmask64 high = _mm512_movepi8_mask(ordered);
        __m512i channel[3];
        for (int c = 0; c < 3; ++c) {
            // The permutes use only the low seven bits of an index, so both halves are looked up
            // and the blend keeps the right one. Index 200 has bit 7 set and 72 in its low bits,
            // which picks byte 8 of table[c][3], entry 192 + 8.
            const __m512i low_half = _mm512_permutex2var_epi8(table[c][0], ordered, table[c][1]);
            const __m512i high_half = _mm512_permutex2var_epi8(table[c][2], ordered, table[c][3]);
            channel[c] = _mm512_mask_blend_epi8(high, low_half, high_half);
        }
        // Bytes are paired as blue-green and red-alpha, then the 16-bit unpacks join the pairs
        // into whole pixels. In lane 0 the low half holds pixels 0-3 and 16-19, so the first store
        // gets 0-3 and the second 16-19.
        const __m512i blue_green_lo = _mm512_unpacklo_epi8(channel[0], channel[1]);
        const __m512i blue_green_hi = _mm512_unpackhi_epi8(channel[0], channel[1]);
        const __m512i red_alpha_lo = _mm512_unpacklo_epi8(channel[2], opaque);
        const __m512i red_alpha_hi = _mm512_unpackhi_epi8(channel[2], opaque);
        _mm512_storeu_si512(out + i, _mm512_unpacklo_epi16(blue_green_lo, red_alpha_lo));
        _mm512_storeu_si512(out + i + 16, _mm512_unpackhi_epi16(blue_green_lo, red_alpha_lo));
        _mm512_storeu_si512(out + i + 32, _mm512_unpacklo_epi16(blue_green_hi, red_alpha_hi));
        _mm512_storeu_si512(out + i + 48, _mm512_unpackhi_epi16(blue_green_hi, red_alpha_hi));
        ++looked_up;
    }
    return looked_up;
}

#endif

#ifdef __wasm_simd128__

// Clang leaves the plain loop scalar for WebAssembly. A run's last 16 bytes are done
// again from its end instead of one by one: drawing the same bytes twice changes nothing.
void draw_transparent_simd128(std::uint8_t* dst, const std::uint8_t* src, std::size_t run, std::size_t rows,
                              std::size_t src_pitch) {
    // The overlapping last step starts at run - 16, which would lie before the row in a shorter
    // run.
    if (run < 16) {
        draw_transparent_rows(dst, src, run, rows, src_pitch);
        return;
    }
    const v128_t zero = wasm_i8x16_splat(0);
    const auto draw16 = [zero](std::uint8_t* d, const std::uint8_t* s) {
        const v128_t colours = wasm_v128_load(s);
        // Bits come from the page where the comparison found colour 0, and from the image
        // elsewhere.
        wasm_v128_store(d, wasm_v128_bitselect(wasm_v128_load(d), colours, wasm_i8x16_eq(colours, zero)));
    };
    for (; rows > 0; --rows, dst += page_pitch, src += src_pitch) {
        for (std::size_t i = 0; i + 16 <= run; i += 16) draw16(dst + i, src + i);
        // For a run of 20 this draws bytes 4 to 19, after the loop has done 0 to 15.
        if (run % 16 != 0) draw16(dst + run - 16, src + run - 16);
    }
}

#endif

constexpr PixelLoops plain_loops{"plain", draw_transparent_plain, look_up_colours_plain};

// Three slots suffice for x86 with AVX-512, AVX2 and plain; a further variant there needs a larger
// array.
struct Variants {
    std::array<PixelLoops, 3> loops{};
    std::size_t count = 0;
};

// The order of the checks is the order of preference. Plain is added without a condition, so count
// is at least 1 and loops[0] can be used.
Variants find_variants() {
    Variants found;
#ifdef TUVAK_X86_VARIANTS
    // Fills in the processor data that the checks below read, even when this runs during static
    // initialisation.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi")) {
        found.loops[found.count++] = {"avx512", draw_transparent_avx512, look_up_colours_avx512};
    }
    if (__builtin_cpu_supports("avx2")) {
        found.loops[found.count++] = {"avx2", draw_transparent_avx2, look_up_colours_avx2};
    }
#endif
#ifdef __wasm_simd128__
    // No run-time check is needed, as the whole module is built for SIMD; only drawing has its own
    // version.
    found.loops[found.count++] = {"simd128", draw_transparent_simd128, look_up_colours_plain};
#endif
    found.loops[found.count++] = plain_loops;
    return found;
}

// The static is built once, on first call, and stays in place until the program ends, so spans and
// references into it remain valid.
const Variants& variants() {
    static const Variants found = find_variants();
    return found;
}

}  // namespace

std::span<const PixelLoops> pixel_loop_variants() { return {variants().loops.data(), variants().count}; }

namespace {
// Null stands for the first variant found.
const PixelLoops* chosen = nullptr;
}  // namespace

const PixelLoops& pixel_loops() { return chosen != nullptr ? *chosen : variants().loops[0]; }

// Only the address is kept, so loops must outlive its use; entries of pixel_loop_variants() do.
void use_pixel_loops(const PixelLoops& loops) { chosen = &loops; }
