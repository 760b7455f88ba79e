/*
 * Saves the screen under a running number, then waits for the key's release.
 */
#include "stage/play_state.h"

#include <string>

#include "platform/platform.h"

void take_screenshot() {
    save_block("screenshot" + std::to_string(play.screenshot_number) + ".bmp");
    ++play.screenshot_number;
    wait_keys_released({key::s});
}
