// SPDX-License-Identifier: MIT
// Gamepads as the keys they stand for, for the window back end: d-pad and left stick the
// arrows, A and Start Enter, B and Back Escape, Y and X the answers Y and N. The pads only
// hold keys, so everything above sees a keyboard, and scripts and recordings stay as they are.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/input.h"
#include "platform/result.h"
#include "platform/runtime.h"

union SDL_Event;
struct Controls;

class Pads {
public:
    Pads();
    ~Pads();
    // Starts the controller subsystem: pads there now and plugged in later arrive as events.
    // Pads SDL has no layout for play as plain joysticks; gamecontrollerdb.txt in the player's
    // folder adds layouts. With TUVAK_VIRTUAL_PAD=FILE a scripted virtual pad plays FILE (see
    // sdl_pad.cpp).
    Result<void> open(const Controls& controls);
    void close();
    // Before retrace n's events are polled: the virtual pad's steps due by then.
    void advance(std::int64_t n);
    // Takes one polled event; true when it was a pad's.
    bool handle(const SDL_Event& event);
    // Drops every held button, as focus leaves the window.
    void release_all();
    KeySet held_keys() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};
