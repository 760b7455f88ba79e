// SPDX-License-Identifier: MIT
#include "shell/screenshot.h"

#include <string>

#include "platform/platform.h"
#include "stage/play_state.h"

void take_screenshot() {
    save_block("screenshot" + std::to_string(play.screenshot_number) + ".bmp");
    ++play.screenshot_number;
    wait_keys_released({key::s});
}
