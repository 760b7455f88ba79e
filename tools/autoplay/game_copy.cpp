#include "game_copy.h"

#include <cstring>

#include "play/frame_loop.h"

GameCopy take_game_copy() {
    return GameCopy{stage_tables, play, counters, random_generator_state()};
}

void put_back_game_copy(const GameCopy& copy) {
    stage_tables = copy.tables;
    play = copy.play_state;
    counters = copy.anim;
    set_random_generator_state(copy.random);
}

void run_hidden_frame(KeySet keys) {
    set_held_keys(keys);
    advance_counters();
    update_and_draw();
    count_stage_end();
}

WorkPageGuard::WorkPageGuard()
    : work_(work_page_number()), visible_(visible_page_number()), keys_(held_keys()), game_(take_game_copy()) {
    std::memcpy(page_, work_page(), page_bytes);
}

WorkPageGuard::~WorkPageGuard() {
    set_pages(work_, visible_);
    std::memcpy(work_page(), page_, page_bytes);
    put_back_game_copy(game_);
    set_held_keys(keys_);
}
