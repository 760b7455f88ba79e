// SPDX-License-Identifier: MIT
// What play's frames are shown with: the frame itself, and the messages that pause play, each
// drawn over the frame that called for it and shown until the player answers: the stage's
// end, the quit question and GAME OVER.
#pragma once

// A frame of play shown: one retrace, two at SLOW speed.
void show_play_frame();
// STAGE CLEARED (or SKIPPED) until Enter, Space or Up.
void show_stage_end();
// The only pause: true when Y ends the game, false when N goes on.
bool ask_to_quit();
// GAME OVER, with its jingle, until Enter, Space or Escape.
void show_game_over();
