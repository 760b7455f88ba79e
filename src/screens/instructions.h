// The seven instruction pages.
#pragma once

void show_instructions();
