// The options menu.
#pragma once

void show_options();
