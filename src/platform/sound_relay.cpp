// SPDX-License-Identifier: MIT
#include "platform/sound_relay.h"

namespace {
// Set and read on the game's thread only: the relay's back end has no audio thread of ours.
SoundRelay relay_now = nullptr;
}  // namespace

void set_sound_relay(SoundRelay relay) { relay_now = relay; }

SoundRelay sound_relay() { return relay_now; }
