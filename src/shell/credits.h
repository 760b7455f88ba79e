// SPDX-License-Identifier: MIT
// The credits screen over the scrolling picture.
#pragma once

void show_credits();
