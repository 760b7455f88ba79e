// SPDX-License-Identifier: MIT
// The inner loops of drawing and of the display's colour lookup, built for several
// instruction sets. Every variant gives the same bytes; the best the machine runs is chosen
// once, and tests hold each variant against the plain one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Pixels the colour lookup takes at a time; a page is a whole number of these.
constexpr std::size_t lookup_block_px = 64;

struct PixelLoops {
    const char* name = "";
    // rows rows of run pixels from src (rows src_pitch apart) onto dst (rows a page width
    // apart), leaving dst where src has colour 0. src and dst do not overlap.
    void (*draw_transparent)(std::uint8_t* dst, const std::uint8_t* src, std::size_t run, std::size_t rows,
                             std::size_t src_pitch) = nullptr;
    // Looks up n pixels (a multiple of lookup_block_px) through lut into out. With
    // skip_unchanged, a block equal to the same block of last keeps its old colours; last is
    // updated either way. Returns the number of blocks looked up.
    std::size_t (*look_up_colours)(const std::uint8_t* page, const std::uint32_t* lut, std::uint32_t* out,
                                   std::uint8_t* last, std::size_t n, bool skip_unchanged) = nullptr;
};

// The variants this machine runs, best first; the last is plain C++.
std::span<const PixelLoops> pixel_loop_variants();
// The variant drawing and the colour lookup use: the best, unless a test or a benchmark
// chose another of pixel_loop_variants().
const PixelLoops& pixel_loops();
void use_pixel_loops(const PixelLoops& loops);
