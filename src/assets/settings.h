// SPDX-License-Identifier: MIT
// The settings: from the settings file at start-up, and those the options menu changes.
#pragma once

#include <cstdint>
#include <string>

struct Settings {
    std::int32_t fullscreen_flag = 0;
    std::int32_t no_sleep_flag = 0;
    std::int32_t game_speed = 1;  // 1 NORMAL, 2 SLOW
    std::string palette_file = "NORMAL.PAL";
    std::int32_t detail_level = 1;  // 1 FULL, 0 STRIPPED
    std::int32_t volume_level = 3;  // 0..4, shown as 25 * level %
    std::int32_t music_enabled = 1;
    std::int32_t scroll_continuous = 0;  // 1 CONTINUOUS, 0 LIMITED
    bool operator==(const Settings&) const = default;
};
