// SPDX-License-Identifier: MIT
// The options menu.
#pragma once

void show_options();
