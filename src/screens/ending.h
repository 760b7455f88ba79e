// SPDX-License-Identifier: MIT
// The ending scene after stage 6.
#pragma once

void play_ending();
