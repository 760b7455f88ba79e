// The high-score file, its scramble, and the table screen.
#pragma once

#include <array>
#include <string>

using HighScoreTable = std::array<std::string, 8>;  // names of places 1-4, then their scores

HighScoreTable load_high_scores();
void save_high_scores(const HighScoreTable& table);
void scramble_text(std::string& text, const std::string& key);
void descramble_text(std::string& text, const std::string& key);
void show_high_scores();
