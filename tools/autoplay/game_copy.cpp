// SPDX-License-Identifier: MIT
#include "game_copy.h"

#include <cstring>

#include "platform/video.h"
#include "play/frame_loop.h"
#include "sound/sound.h"

// Steps play under given keys, while the guard saves the state and mutes drawing and sound, then
// undoes both when it ends.
void run_hidden_frame(KeySet keys) {
    set_held_keys(keys);
    (void)step_frame();
}

WorkPageGuard::WorkPageGuard()
    : work_(work_page_number()), visible_(visible_page_number()), keys_(held_keys()), game_(save_play_records()) {
    std::memcpy(page_, work_page(), page_bytes);
    set_drawing(false);
    set_sound_requests_heard(false);
}

WorkPageGuard::~WorkPageGuard() {
    set_drawing(true);
    set_sound_requests_heard(true);
    // The page numbers go back first, so the copy lands in the page it came from.
    set_pages(work_, visible_);
    std::memcpy(work_page(), page_, page_bytes);
    restore_play_records(game_);
    set_held_keys(keys_);
}
