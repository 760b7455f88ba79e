// SPDX-License-Identifier: MIT
#include "shell/screenshot.h"

#include <string>

#include "platform/platform.h"
#include "sound/sound.h"
#include "stage/play_state.h"

void take_screenshot() {
    // Files of an earlier session are kept: the number moves past every one that exists.
    std::string name;
    do {
        name = "screenshot" + std::to_string(play.screenshot_number) + ".bmp";
        ++play.screenshot_number;
    } while (file_exists(name));
    if (const Result<void> saved = save_block(name); saved) {
        raise_cue(Cue::screenshot);
    } else {
        report_problem(saved.error());
    }
    wait_keys_released({key::s});
}
