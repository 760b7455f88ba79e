// One game: new_game, then the frame loop until the game ends.
#pragma once

void new_game();
void run_game();
