// SPDX-License-Identifier: MIT
// The back end for players: a window or full screen (SDL on the desktop, a canvas in the
// browser), the real keyboard, real-time pace. No library name appears here, so main needs none.
#pragma once

#include <memory>
#include <string>

#include "platform/runtime.h"

// The screen opens at open_screen. Environment TUVAK_RENDERER=software or accelerated picks
// the drawing path; by default it is accelerated only where a GPU render node exists.
struct WindowOptions {
    std::string title = "tuvak";
    int scale = 0;  // window size in multiples of 320 x 240; 0: as the screen allows, up to 3
};
std::unique_ptr<Backend> make_window_backend(const WindowOptions& options = {});

// The browser's page only (the desktop never calls it): hands a run to the page, which posts
// it to the score service the page came from.
void post_run_to_page(const std::string& run);
