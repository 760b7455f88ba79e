// The end of every game: the prompt, the name entry and the table when the score places.
#pragma once

void enter_high_score();
