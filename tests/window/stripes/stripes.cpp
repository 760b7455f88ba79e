// SPDX-License-Identifier: MIT
// A window that shows one-pixel stripes, white and black, until it is closed or the frame
// limit is reached: what even_pixels.sh measures the window's scaling on.
// Usage: tuvak_stripes columns|rows FRAMES [SCALE]
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/input.h"
#include "platform/program.h"
#include "platform/video.h"
#include "platform/window_backend.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tuvak_stripes columns|rows FRAMES [SCALE]\n");
        return 2;
    }
    const bool columns = std::string_view(argv[1]) == "columns";
    WindowOptions window;
    window.title = "stripes";
    if (argc > 3) window.scale = std::atoi(argv[3]);
    RunOptions run;
    run.frame_limit = std::atoll(argv[2]);
    try {
        if (const Result<void> started = start_run(make_window_backend(window), run); !started) {
            std::fprintf(stderr, "%s\n", started.error().c_str());
            return 1;
        }
        if (const Result<void> opened = open_screen(0); !opened) {
            std::fprintf(stderr, "%s\n", opened.error().c_str());
            return 1;
        }
        set_palette_entry(1, 0x3F3F3F);
        for (int y = 0; y < screen_height; ++y) {
            for (int x = 0; x < screen_width; ++x) work_page()[y * screen_width + x] = ((columns ? x : y) % 2 == 0) ? 1 : 0;
        }
        for (;;) present_frame();
    } catch (const ProgramEnd& end) {
        finish_run();
        return end.status;
    }
}
