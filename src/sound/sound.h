// SPDX-License-Identifier: MIT
// Sound for the game: play and the screens raise cues and pick music; the mixer hears them
// through a queue on its own time. Nothing here is read back by play.
#pragma once

#include <string>

#include "platform/result.h"
#include "sound/cues.h"
#include "sound/sound_bank.h"

// Loads the sound data, hands the mixer to the platform and starts the audio. Fails with a
// line for the player when the game goes on silently (no device, a bad data file).
Result<void> start_sound(int volume_level, bool music_on);
void stop_sound();

// Thread-safe and never blocking; a full queue drops the request.
void raise_cue(Cue cue, int count = 0);
void play_music(Music music);  // the same music again plays on; a stinger plays once
void stop_music();
// Off while frames run unseen (a tool's look-ahead): their cues and music are dropped, so
// only the frames shown are heard. Game thread only.
void set_sound_requests_heard(bool heard);
bool sound_requests_heard();
// VOLUME 0..4 (25 % steps; 0 is silence) and MUSIC; both take effect from the next tick.
void set_sound_levels(int volume_level, bool music_on);

// Reads and checks a sound data file.
Result<SoundBank> load_sound_bank(const std::string& file_name);
// For tests and tools: the frames the game's mixer makes next, as the platform would take them.
void mix_sound(std::int16_t* frames, int count);
