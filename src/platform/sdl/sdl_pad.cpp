// SPDX-License-Identifier: MIT
#include "platform/sdl/sdl_pad.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/input.h"
#include "platform/numbers.h"
#include "platform/program.h"
#include "platform/sdl/sdl_controls.h"

namespace {

// Past half its travel the stick presses an arrow; it lets go only back inside a quarter,
// so a stick resting near the edge of the dead zone does not flicker.
constexpr int stick_press_travel = 16384;
constexpr int stick_release_travel = 8192;

// Turns an axis value into -1, 0 or 1, given the direction held so far. Multiplying by held
// measures travel on the held side: with held 1, a value of 10000 is above 8192 and stays 1, but
// from rest the same 10000 is below 16384 and gives 0. A stick thrown from one side to the other,
// held -1 and value 20000, fails the first test and turns to 1 at once.
int stick_direction(int held, int value) {
    if (held != 0 && value * held > stick_release_travel) return held;
    if (value > stick_press_travel) return 1;
    if (value < -stick_press_travel) return -1;
    return 0;
}

// A pad SDL knows the layout of (a controller), or a plain joystick it does not: its first
// two axes, its first hat and its buttons by number.
struct Pad {
    // One of controller and plain is set in each entry that add or add_plain makes. Which one it
    // is decides the events that may change the entry, the button table used and how it is closed.
    SDL_GameController* controller = nullptr;
    SDL_Joystick* plain = nullptr;
    // SDL's instance id, which stays the same while the device is plugged in. A device index can
    // shift when another device comes or goes, so it is not kept.
    SDL_JoystickID id = -1;
    std::uint32_t buttons = 0;  // bit b: button b held (SDL's controller button, or the joystick's)
    int stick_x = 0;            // -1 left, 1 right
    int stick_y = 0;            // -1 up, 1 down
    std::uint8_t hat = SDL_HAT_CENTERED;
};

// The test seam: a virtual pad played from a text file, one change a line,
// "FRAME WORD...": "attach" and "detach" plug it in and out ("attach plain": a joystick of no
// known layout, a pad's button b its button b, the d-pad its hat); otherwise from retrace FRAME on
// it holds exactly the buttons named (a b x y back start up down left right, the last four
// the d-pad) and the stick at leftx=V lefty=V (-32768 to 32767), 0 when not named.
struct VirtualStep {
    enum class Kind { attach, attach_plain, detach, hold };
    // Never lower than the frame of the step before, which lets Pads::advance stop at the first
    // step not yet due.
    std::int64_t frame = 0;
    Kind kind = Kind::hold;
    std::uint32_t buttons = 0;
    int left_x = 0;
    int left_y = 0;
};

struct ButtonName {
    std::string_view name;
    SDL_GameControllerButton button;
};
// The script has its own short names: the d-pad is "up" here, not "dpup" as in controls.txt.
constexpr std::array<ButtonName, 10> button_names{{
    {"a", SDL_CONTROLLER_BUTTON_A},
    {"b", SDL_CONTROLLER_BUTTON_B},
    {"x", SDL_CONTROLLER_BUTTON_X},
    {"y", SDL_CONTROLLER_BUTTON_Y},
    {"back", SDL_CONTROLLER_BUTTON_BACK},
    {"start", SDL_CONTROLLER_BUTTON_START},
    {"up", SDL_CONTROLLER_BUTTON_DPAD_UP},
    {"down", SDL_CONTROLLER_BUTTON_DPAD_DOWN},
    {"left", SDL_CONTROLLER_BUTTON_DPAD_LEFT},
    {"right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
}};

// Leaves out untouched when text is no number or is outside low to high.
bool parse_int(std::string_view text, std::int64_t low, std::int64_t high, std::int64_t& out) {
    const std::optional<std::int64_t> number = parse_integer(text, low, high);
    if (number) out = *number;
    return number.has_value();
}

// The line must hold at least one word, since words[0] is read without a check; read_virtual_pad
// skips blank lines before calling. where is the "FILE:LINE: " put before a problem.
Result<VirtualStep> parse_virtual_step(std::string_view line, std::int64_t previous_frame, const std::string& where) {
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) break;
        // After the last word the search gives npos, which min brings back to the line's length.
        const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
        words.push_back(line.substr(start, end - start));
        at = end;
    }
    // The defaults matter: a line with only a frame number stays a hold with no buttons and a
    // centred stick, so it lets go of everything.
    VirtualStep step;
    // The last step's frame is the lower bound, and equal is allowed: after frame 120, another 120
    // is accepted and 119 refused.
    if (!parse_int(words[0], previous_frame, std::int64_t{1} << 40, step.frame)) {
        return failure(where + "found \"" + std::string(words[0]) + "\", expected a frame number, not below the last");
    }
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string_view word = words[i];
        std::int64_t value = 0;
        // These words must stand alone after the frame. In a longer line they fall through to the
        // button names, match none and fail.
        if (words.size() == 2 && (word == "attach" || word == "detach")) {
            step.kind = word == "attach" ? VirtualStep::Kind::attach : VirtualStep::Kind::detach;
        } else if (words.size() == 3 && i == 1 && word == "attach" && words[2] == "plain") {
            step.kind = VirtualStep::Kind::attach_plain;
            break;
        } else if ((word.starts_with("leftx=") || word.starts_with("lefty=")) &&
                   parse_int(word.substr(6), -32768, 32767, value)) {
            (word[4] == 'x' ? step.left_x : step.left_y) = static_cast<int>(value);
        } else if (const auto* named = std::find_if(button_names.begin(), button_names.end(),
                                                    [&](const ButtonName& b) { return b.name == word; });
                   named != button_names.end()) {
            // One bit per SDL button number, the order in which hold_virtual and hat_of_buttons
            // read them back.
            step.buttons |= 1u << named->button;
        } else {
            return failure(where + "found \"" + std::string(word) +
                           "\", expected attach, attach plain, detach, a button (a b x y back start up down left right) "
                           "or leftx=V, lefty=V");
        }
    }
    return step;
}

// Unlike controls.txt, one bad line fails the whole script, so a test never runs with a step left
// out. The steps come back in frame order.
Result<std::vector<VirtualStep>> read_virtual_pad(const std::string& file) {
    const Result<std::vector<std::uint8_t>> bytes = read_file_bytes(file, IfMissing::fail, max_script_bytes);
    if (!bytes) return failure("cannot read the virtual pad: " + bytes.error());
    const std::string text(bytes.value().begin(), bytes.value().end());
    std::vector<VirtualStep> steps;
    int line_number = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        ++line_number;
        line = line.substr(0, line.find('#'));
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        // Words are split only at blanks and tabs, so a '\r' left here would join the last word
        // and "a" would not be found.
        if (line.back() == '\r') line.remove_suffix(1);
        const Result<VirtualStep> step = parse_virtual_step(line, steps.empty() ? 0 : steps.back().frame,
                                                            file + ":" + std::to_string(line_number) + ": ");
        if (!step) return failure(step.error());
        steps.push_back(step.value());
    }
    return steps;
}

// The virtual plain joystick's layout: a pad's button b is its button b, the d-pad its hat.
constexpr int virtual_plain_buttons = 11;

// The hat's directions are bits that combine, so up and left held together give a diagonal.
std::uint8_t hat_of_buttons(std::uint32_t buttons) {
    std::uint8_t hat = SDL_HAT_CENTERED;
    if (buttons >> SDL_CONTROLLER_BUTTON_DPAD_UP & 1u) hat |= SDL_HAT_UP;
    if (buttons >> SDL_CONTROLLER_BUTTON_DPAD_DOWN & 1u) hat |= SDL_HAT_DOWN;
    if (buttons >> SDL_CONTROLLER_BUTTON_DPAD_LEFT & 1u) hat |= SDL_HAT_LEFT;
    if (buttons >> SDL_CONTROLLER_BUTTON_DPAD_RIGHT & 1u) hat |= SDL_HAT_RIGHT;
    return hat;
}

void add_mappings_file() {
    const char* name = "gamecontrollerdb.txt";
    if (!file_exists(name)) return;
    // Read as the data files are (a plain file, capped, never waiting on a pipe) before SDL
    // parses it from memory: a FIFO in its place must not keep the window from opening.
    const Result<std::vector<std::uint8_t>> bytes = read_file_bytes(name, IfMissing::read_empty);
    if (!bytes) {
        report_problem("cannot read the pad layouts: " + bytes.error());
        return;
    }
    // SDL refuses a memory stream of size zero, and an empty file would then be reported as a
    // problem.
    if (bytes.value().empty()) return;
    // SDL reads straight from bytes without a copy, so bytes must outlive the call below. The 1
    // passed there makes SDL free the stream itself.
    SDL_RWops* memory = SDL_RWFromConstMem(bytes.value().data(), static_cast<int>(bytes.value().size()));
    if (memory == nullptr || SDL_GameControllerAddMappingsFromRW(memory, 1) < 0) {
        report_problem("cannot read the pad layouts in " + resolve_path(name) + ": " + SDL_GetError());
    }
}

}  // namespace

// What Pads keeps between calls. Real and scripted pads take one path: advance moves the virtual
// joystick, SDL reports that as events, handle stores them in pads, and held_keys turns the stored
// state into game keys. Nothing from the script reaches pads directly, so a test goes through the
// same code as a player's pad.
struct Pads::State {
    // Set once open has started SDL's controller subsystem; it makes a second open or close do
    // nothing.
    bool subsystem = false;
    Controls controls = default_controls();
    std::vector<Pad> pads;
    std::vector<VirtualStep> steps;
    // The first step not yet played; advance only moves it forward.
    std::size_t next_step = 0;
    // The script's own handle for driving the device. The entry in pads opens the same device a
    // second time, and each handle is closed on its own.
    SDL_Joystick* virtual_joystick = nullptr;
    bool virtual_plain = false;

    // The pointer goes into the vector, so it holds only until an entry is added or removed.
    Pad* find(SDL_JoystickID id) {
        const auto it = std::find_if(pads.begin(), pads.end(), [&](const Pad& p) { return p.id == id; });
        return it == pads.end() ? nullptr : &*it;
    }

    // Takes a device index, as SDL's "added" events carry, while its other device events carry the
    // instance id. The id is therefore fetched here and kept.
    void add(int device_index) {
        SDL_GameController* controller = SDL_GameControllerOpen(device_index);
        if (controller == nullptr) return;
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
        // A pad there at start is announced once more when it is opened: one entry a pad.
        if (find(id) != nullptr) {
            // SDL counts the openings of a device, so this gives back only the second one and the
            // entry already kept stays open.
            SDL_GameControllerClose(controller);
            return;
        }
        pads.push_back(Pad{controller, nullptr, id});
    }

    // A joystick SDL has no layout for: played as a plain one, and the player told once.
    void add_plain(int device_index) {
        // SDL announces a controller both as a joystick and as a controller. Leaving it to add
        // keeps it out of the plain entries.
        if (SDL_IsGameController(device_index)) return;
        SDL_Joystick* joystick = SDL_JoystickOpen(device_index);
        if (joystick == nullptr) return;
        const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
        if (find(id) != nullptr) {
            SDL_JoystickClose(joystick);
            return;
        }
        pads.push_back(Pad{nullptr, joystick, id});
        // Named as a layout file names it: bytes 2 and 3, a checksum of the name, are zero
        // there, and a layout with them set is never matched.
        SDL_JoystickGUID id_bytes = SDL_JoystickGetGUID(joystick);
        id_bytes.data[2] = id_bytes.data[3] = 0;
        // Sixteen bytes as hex digits, plus the closing zero.
        char guid[33] = {};
        SDL_JoystickGetGUIDString(id_bytes, guid, sizeof guid);
        const char* name = SDL_JoystickName(joystick);
        report_problem("the pad \"" + std::string(name != nullptr ? name : "") + "\" (" + guid +
                       ") has no known layout: its stick and hat are the arrows, buttons 1 to 4 ENTER, ESC, N "
                       "and Y; controls.txt or gamecontrollerdb.txt can map it");
    }

    // Closes the handle the entry owns and drops the entry; an unknown id does nothing.
    void remove(SDL_JoystickID id) {
        const auto it = std::find_if(pads.begin(), pads.end(), [&](const Pad& p) { return p.id == id; });
        if (it == pads.end()) return;
        if (it->controller != nullptr) SDL_GameControllerClose(it->controller);
        if (it->plain != nullptr) SDL_JoystickClose(it->plain);
        pads.erase(it);
    }

    // Does nothing while a virtual device is already plugged in. If attaching fails, the handle
    // stays null, and later hold and detach steps are passed over until another attach.
    void attach_virtual(bool plain) {
        if (virtual_joystick != nullptr) return;
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = plain ? SDL_JOYSTICK_TYPE_UNKNOWN : SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = plain ? 2 : SDL_CONTROLLER_AXIS_MAX;
        // SDL numbers the d-pad from 11, so the plain joystick's 11 buttons, 0 to 10, end just
        // before it and its hat carries those four instead.
        desc.nbuttons = plain ? virtual_plain_buttons : SDL_CONTROLLER_BUTTON_MAX;
        desc.nhats = plain ? 1 : 0;
        desc.name = plain ? "virtual joystick" : "virtual pad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index >= 0) virtual_joystick = SDL_JoystickOpen(index);
        if (virtual_joystick == nullptr) report_problem(std::string("cannot attach the virtual pad: ") + SDL_GetError());
        virtual_plain = plain;
    }

    void detach_virtual() {
        if (virtual_joystick == nullptr) return;
        // Read before closing, because the id comes from the open handle and is needed to find the
        // device again.
        const SDL_JoystickID id = SDL_JoystickInstanceID(virtual_joystick);
        SDL_JoystickClose(virtual_joystick);
        virtual_joystick = nullptr;
        // Detaching wants a device index, so the current one is looked up by id.
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        }
    }

    // Sets the full state, not a change: every button is written, so "10 a" followed by "20 b"
    // releases a at frame 20.
    void hold_virtual(const VirtualStep& step) {
        if (virtual_joystick == nullptr) return;
        const int count = virtual_plain ? virtual_plain_buttons : SDL_CONTROLLER_BUTTON_MAX;
        for (int b = 0; b < count; ++b) {
            SDL_JoystickSetVirtualButton(virtual_joystick, b, static_cast<Uint8>((step.buttons >> b) & 1u));
        }
        if (virtual_plain) SDL_JoystickSetVirtualHat(virtual_joystick, 0, hat_of_buttons(step.buttons));
        // SDL's left stick axes are numbers 0 and 1, the two axes the plain joystick has, so the
        // same calls serve both kinds.
        SDL_JoystickSetVirtualAxis(virtual_joystick, SDL_CONTROLLER_AXIS_LEFTX, static_cast<Sint16>(step.left_x));
        SDL_JoystickSetVirtualAxis(virtual_joystick, SDL_CONTROLLER_AXIS_LEFTY, static_cast<Sint16>(step.left_y));
    }
};

Pads::Pads() : state_(std::make_unique<State>()) {}

Pads::~Pads() { close(); }

// Only the first successful call counts; while the subsystem is up, a later call returns success
// and its controls are ignored.
Result<void> Pads::open(const Controls& controls) {
    if (state_->subsystem) return {};
    state_->controls = controls;
    if (const char* file = std::getenv("TUVAK_VIRTUAL_PAD"); file != nullptr && *file != '\0') {
        Result<std::vector<VirtualStep>> steps = read_virtual_pad(file);
        // The script is read before SDL is started, so a failure here leaves nothing to shut down.
        if (!steps) return failure(steps.error());
        state_->steps = std::move(steps).value();
    }
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return failure(std::string("no gamepads: ") + SDL_GetError());
    state_->subsystem = true;
    // The layouts must be in before handle sees the first devices, since they decide whether a
    // device becomes a controller or a plain joystick.
    add_mappings_file();
    return {};
}

void Pads::close() {
    if (!state_->subsystem) return;
    while (!state_->pads.empty()) state_->remove(state_->pads.back().id);
    // The handles in pads and the virtual device go before the subsystem that owns them is shut
    // down.
    state_->detach_virtual();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    state_->subsystem = false;
}

// Plays every step due up to frame n, so a jump in n loses none: with steps at 5, 5 and 9, a call
// with 7 plays the first two and leaves next_step at 2.
void Pads::advance(std::int64_t n) {
    State& s = *state_;
    for (; s.next_step < s.steps.size() && s.steps[s.next_step].frame <= n; ++s.next_step) {
        const VirtualStep& step = s.steps[s.next_step];
        switch (step.kind) {
            case VirtualStep::Kind::attach: s.attach_virtual(false); break;
            case VirtualStep::Kind::attach_plain: s.attach_virtual(true); break;
            case VirtualStep::Kind::detach: s.detach_virtual(); break;
            case VirtualStep::Kind::hold: s.hold_virtual(step); break;
        }
    }
}

// True means the event belongs to the pads, even when it changed nothing, such as one from an
// unknown id; false leaves it to the caller.
bool Pads::handle(const SDL_Event& event) {
    State& s = *state_;
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED: s.add(event.cdevice.which); return true;
        case SDL_JOYDEVICEADDED: s.add_plain(event.jdevice.which); return true;
        case SDL_JOYDEVICEREMOVED:
            // A controller's joystick goes with it; a plain one goes here.
            if (const Pad* pad = s.find(event.jdevice.which); pad != nullptr && pad->plain != nullptr) {
                s.remove(event.jdevice.which);
            }
            return true;
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            // SDL also sends joystick events for controllers, with the joystick's own button
            // numbers. Taking them only for plain entries keeps those numbers out of a
            // controller's bits. The limit of 32 keeps the shift within the width of buttons.
            if (Pad* pad = s.find(event.jbutton.which); pad != nullptr && pad->plain != nullptr && event.jbutton.button < 32) {
                const std::uint32_t bit = 1u << event.jbutton.button;
                pad->buttons = event.type == SDL_JOYBUTTONDOWN ? pad->buttons | bit : pad->buttons & ~bit;
            }
            return true;
        case SDL_JOYHATMOTION:
            // Only the first hat counts; its value holds all four directions at once, so it
            // replaces the old one.
            if (Pad* pad = s.find(event.jhat.which); pad != nullptr && pad->plain != nullptr && event.jhat.hat == 0) {
                pad->hat = event.jhat.value;
            }
            return true;
        case SDL_JOYAXISMOTION:
            if (Pad* pad = s.find(event.jaxis.which); pad != nullptr && pad->plain != nullptr) {
                // The previous direction goes back in, because stick_direction needs it to choose
                // between the press and release limits.
                if (event.jaxis.axis == 0) pad->stick_x = stick_direction(pad->stick_x, event.jaxis.value);
                if (event.jaxis.axis == 1) pad->stick_y = stick_direction(pad->stick_y, event.jaxis.value);
            }
            return true;
        case SDL_JOYBALLMOTION: return true;
        case SDL_CONTROLLERDEVICEREMOVED: s.remove(event.cdevice.which); return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (Pad* pad = s.find(event.cbutton.which); pad != nullptr && event.cbutton.button < 32) {
                const std::uint32_t bit = 1u << event.cbutton.button;
                pad->buttons = event.type == SDL_CONTROLLERBUTTONDOWN ? pad->buttons | bit : pad->buttons & ~bit;
            }
            return true;
        case SDL_CONTROLLERAXISMOTION:
            if (Pad* pad = s.find(event.caxis.which); pad != nullptr) {
                if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
                    pad->stick_x = stick_direction(pad->stick_x, event.caxis.value);
                }
                if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
                    pad->stick_y = stick_direction(pad->stick_y, event.caxis.value);
                }
            }
            return true;
        default: return false;
    }
}

// Forgets what is held but keeps the pads open. A button still down counts again only after SDL
// reports a new press, and a stick after its next movement.
void Pads::release_all() {
    for (Pad& pad : state_->pads) {
        pad.buttons = 0;
        pad.stick_x = 0;
        pad.stick_y = 0;
        pad.hat = SDL_HAT_CENTERED;
    }
}

// Joins the keys of all pads into one set, worked out afresh from the stored state at each call.
KeySet Pads::held_keys() const {
    const Controls& controls = state_->controls;
    KeySet keys = 0;
    for (const Pad& pad : state_->pads) {
        const bool plain = pad.plain != nullptr;
        // The count is the size of the table read below, so b stays in range for either kind.
        const int count = plain ? max_joystick_buttons : SDL_CONTROLLER_BUTTON_MAX;
        for (int b = 0; b < count; ++b) {
            if ((pad.buttons >> b & 1u) == 0) continue;
            // Two buttons may give the same key: with A and Start both on Enter, it stays held
            // until both are up.
            keys |= key_bit(plain ? controls.joystick_buttons[b] : controls.pad_buttons[b]);
        }
        // The stick and hat are arrows whatever the controls say. They add up, so stick left with
        // hat right holds both arrows. A controller's d-pad comes through its buttons instead, and
        // its hat stays centred.
        if (pad.stick_x < 0 || (pad.hat & SDL_HAT_LEFT) != 0) keys |= key_bit(key::left);
        if (pad.stick_x > 0 || (pad.hat & SDL_HAT_RIGHT) != 0) keys |= key_bit(key::right);
        if (pad.stick_y < 0 || (pad.hat & SDL_HAT_UP) != 0) keys |= key_bit(key::up);
        if (pad.stick_y > 0 || (pad.hat & SDL_HAT_DOWN) != 0) keys |= key_bit(key::down);
    }
    return keys;
}
