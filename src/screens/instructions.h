// SPDX-License-Identifier: MIT
// The seven instruction pages.
#pragma once

void show_instructions();
