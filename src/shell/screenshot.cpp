// SPDX-License-Identifier: MIT
#include "shell/screenshot.h"

#include <string>

#include "platform/files.h"
#include "platform/input.h"
#include "platform/program.h"
#include "platform/video.h"
#include "sound/sound.h"
#include "stage/play_records.h"
#include "stage/play_state.h"

void take_screenshot() {
    // Files of an earlier session, or of another game saving at the same moment, are kept:
    // the number moves past every one that exists.
    for (;;) {
        const std::string name = "screenshot" + std::to_string(play.screenshot_number) + ".bmp";
        ++play.screenshot_number;
        if (file_exists(name)) continue;
        const Result<std::string> saved = save_block(name);
        if (!saved && saved.kind() == FailureKind::exists) continue;
        if (saved) {
            raise_cue(Cue::screenshot);
            report_problem("screenshot saved as " + saved.value());
        } else {
            report_problem(saved.error());
        }
        break;
    }
    wait_keys_released({key::s});
}
