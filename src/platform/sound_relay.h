// SPDX-License-Identifier: MIT
// Sound commands sent on to a mixer that runs away from the game (the page's audio worklet):
// a back end that plays sound so sets a relay when it opens its audio, and the sound module
// hands it every command instead of queueing it for the game's own mixer.
#pragma once

// kind, id and param of a sound command, as the sound module numbers them.
using SoundRelay = void (*)(int kind, int id, int param);
void set_sound_relay(SoundRelay relay);  // nullptr: the game's own mixer takes the commands
SoundRelay sound_relay();
