// The window back end for players: a window or full screen, the real keyboard, real-time
// pace. No SDL name appears here, so main needs none.
#pragma once

#include <memory>

#include "platform/runtime.h"

// The screen opens at open_screen. Environment TUVAK_RENDERER=software or accelerated picks
// the drawing path; by default it is accelerated only where a GPU render node exists.
std::unique_ptr<Backend> make_sdl_backend();
