// SPDX-License-Identifier: MIT
#include "screens/play_messages.h"

#include <cstdint>
#include <initializer_list>

#include "assets/font_text.h"
#include "assets/loaded_records.h"
#include "assets/settings.h"
#include "platform/input.h"
#include "platform/video.h"
#include "sound/sound.h"
#include "stage/play_records.h"
#include "stage/stage_data.h"

namespace {

constexpr int message_y = 87;
constexpr std::int32_t slow_speed = 2;

}  // namespace

void show_play_frame() {
    // The retrace paces the game; SLOW waits for a second one. Only here may looking away
    // open the quit question: the waits of play (the question itself, game over) and the
    // screens keep their keys as the player left them.
    set_pause_when_away(true);
    present_frame();
    if (settings.game_speed == slow_speed) wait_retrace();
    set_pause_when_away(false);
}

void show_stage_end() {
    const char* text = stage_tables.stage_cleared == 1 ? "  STAGE CLEARED!" : "  STAGE SKIPPED!";
    // The jingle comes with the message, then a quiet loop until the key, so the still screen
    // never sounds hung; a skip has its own cue over the loop.
    if (stage_tables.stage_cleared == 1) {
        play_music(Music::stage_cleared);
    } else {
        raise_cue(Cue::stage_skipped);
        play_music(Music::waiting);
    }
    do {
        draw_text(88, message_y, text);
        present_frame();
    } while (!any_key_down({key::enter, key::space, key::up}));
}

bool ask_to_quit() {
    raise_cue(Cue::quit_question);
    draw_text(78, message_y, "ARE YOU SURE(Y/N)?");
    do {
        if (key_down(key::y)) return true;
        present_frame();
    } while (!key_down(key::n));
    return false;
}

void show_game_over() {
    play_music(Music::game_over);  // goes on into the quiet loop until the key
    do {
        draw_text(98, message_y, "G A M E  O V E R");
        present_frame();
    } while (!any_key_down({key::enter, key::space, key::escape}));
}
