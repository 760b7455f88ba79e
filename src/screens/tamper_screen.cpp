// SPDX-License-Identifier: MIT
#include "screens/tamper_screen.h"

#include "platform/input.h"
#include "platform/program.h"
#include "platform/video.h"
#include "sound/sound.h"

// Stops the music, raises the tamper cue and redraws a fixed message each frame until Enter or
// Escape is down, then waits for the key's release and ends the program.
void show_tamper_screen() {
    // A key still held from starting the game must not close the message unread.
    wait_keys_released({key::enter, key::escape});
    stop_music();
    raise_cue(Cue::tamper);
    clear_screen();
    for (;;) {
        set_pages(1, 0);
        clear_screen();
        text_at(1, 1, "YOU HAVE BEEN TAMPERING WITH THE");
        text_at(2, 1, "GAME DAT FILES. PLEASE RE-UNZIP");
        text_at(3, 1, "THE ORIGINAL ARCHIVE TO BE ABLE");
        text_at(4, 1, "TO PLAY THE GAME. CHEATING IS BAD.");
        text_at(5, 1, "PRESS ENTER OR ESCAPE TO EXIT.");
        text_at(7, 1, "END OF MESSAGE.");
        present_frame();
        // Looked at after present_frame, so the message is shown at least once.
        if (key_down(key::enter) || key_down(key::escape)) break;
    }
    wait_keys_released({key::enter, key::escape});
    end_program(0);
}
