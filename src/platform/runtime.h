// SPDX-License-Identifier: MIT
// How a run is driven: the back end that shows the pages and reads the keyboard, key scripts,
// the frame limit, recording, and the fresh state tests start from.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.h"
#include "platform/input.h"
#include "platform/result.h"
#include "platform/video.h"

// The keys a script can name, as one bit each (bit i is script_keys[i]).
using KeySet = std::uint16_t;
struct ScriptKey {
    std::string_view name;
    int code = 0;
};
inline constexpr std::array<ScriptKey, 10> script_keys{{
    {"ESC", key::escape}, {"ENTER", key::enter}, {"SPACE", key::space}, {"UP", key::up},
    {"DOWN", key::down}, {"LEFT", key::left}, {"RIGHT", key::right}, {"Y", key::y},
    {"N", key::n}, {"S", key::s},
}};
KeySet key_bit(int code);  // 0 for a code no script can name

// A display and keyboard. The virtual clock, scripts and the frame limit live above it, so
// both back ends count time the same way.
class Backend {
public:
    virtual ~Backend() = default;
    // Opens the display (bit 0 of flags: full screen), or says why it cannot.
    virtual Result<void> open(int flags) = 0;
    virtual void hide_pointer() {}
    // Waits for retrace number n (counted from the start of the run), shows the page through
    // the palette, and polls the keyboard.
    virtual void retrace(std::int64_t n, const std::uint8_t* page, const std::array<Rgb8, 256>& palette) = 0;
    virtual void sleep(int /*ms*/) {}
    virtual KeySet held_keys() const { return 0; }
    // Starts an audio device that asks pull for frames on its own thread: true when one
    // plays, false when the back end has no sound by nature, a failure saying why when the
    // device cannot be had.
    virtual Result<bool> open_audio(AudioMixer /*pull*/) { return false; }
    virtual void close_audio() {}
    virtual bool close_requested() const { return false; }
    // The player looks away: the window lost focus or is minimised, the tab is hidden.
    virtual bool away() const { return false; }
    // A player at the keyboard can still end a run whose key script has run out.
    virtual bool has_player() const { return false; }
    // The keys the game read since the last retrace, told just before it: a page with buttons
    // on the screen offers the answers Y and N only while a question reads them.
    virtual void keys_read(KeySet /*keys*/) {}
};

// No window, no real time: runs as fast as it can, the same way every time.
std::unique_ptr<Backend> make_headless_backend();

struct KeyScript;

struct RunOptions {
    std::string script_file;       // keys from this script instead of the keyboard
    std::int64_t frame_limit = 0;  // end with status 0 after this many retraces; 0: never
    std::string record_file;       // write the session's key changes here, as a script
    // Reads what the game needs from the script's head (an empty script when none is played)
    // and gives the head lines a recording starts with; its failure fails start_run.
    std::function<Result<std::string>(const KeyScript& script)> read_head;
    std::string wav_file;          // write what the session plays here, as a WAV
};

// A key script (or a recording) bigger than this is refused: 16 MiB hold days of play.
constexpr std::size_t max_script_bytes = std::size_t{16} << 20;
// Starts a run on this back end, from retrace 0 with a fresh clock. Fails on a script that
// cannot be read or parsed, or a record file that cannot be created or is the script itself.
// The WAV and the recording go to new files beside their names, renamed over them when the
// run ends. A recording that cannot be written, or grows past max_script_bytes, stops with a
// line on stderr while the game goes on; a WAV that cannot be written ends the program.
Result<void> start_run(std::unique_ptr<Backend> backend, const RunOptions& options);
// Ends the recording with the retrace the session ended at, closes it, the audio (completing
// the WAV) and the display; main calls it on the way out.
void finish_run();
// A warning for the player about how the run ended, or empty: a headless run without a
// frame limit ends a minute of game time after its keys ran out.
const std::string& run_warning();

// The platform as a fresh headless program finds it: both pages colour 0, page 1 work and
// page 0 visible, the palette black, clock and retraces at 0, no keys, no script.
void reset_platform();

// --- Key scripts: "FRAME KEY+KEY..." holds exactly those keys from that retrace on, a
// frame alone releases every key, "FRAME SHOT" writes the shown page to shotFRAME.bmp,
// "FRAME END" ends the run at that retrace. Lines before the first frame that start with a
// word are the script's head (a recording's: where the session starts, what it is run on),
// read by the game, not here.
struct ScriptEvent {
    std::int64_t frame = 0;
    bool shot = false;
    KeySet keys = 0;
    bool end = false;
    bool operator==(const ScriptEvent&) const = default;
};
struct ScriptHeadLine {
    std::int64_t line = 0;  // its number in the file, for messages
    std::vector<std::string> words;
    bool operator==(const ScriptHeadLine&) const = default;
};
struct KeyScript {
    std::string file_name;
    std::vector<ScriptHeadLine> head;
    std::vector<ScriptEvent> events;  // frames never decrease; an END is the last
    std::int64_t line_count = 0;
};
// Parses script text; a malformed line fails with "FILE:LINE: what was found, what was expected".
Result<KeyScript> parse_key_script(std::string_view text, const std::string& file_name);
std::string format_script_line(std::int64_t frame, KeySet keys);
// Any bytes as one word of a script line: printable characters but '%' and '#' as they are,
// the rest as %XX, an empty text as a lone %.
std::string format_script_word(std::string_view text);
// The text of such a word, or what is wrong with it.
Result<std::string> parse_script_word(std::string_view word);
// Replaces the keyboard with the script from the current retrace on; its events for frames
// already passed take effect at once.
void use_key_script(const KeyScript& script);

// --- For a developer's tool that plays by itself. The hook runs once per retrace, after
// the keys of that retrace are read and before they are recorded: the keys it holds
// replace them (until the script or the keyboard changes them) and go into the recording.
void set_retrace_hook(std::function<void()> hook);
// Told of every change of the held keys (and of the keys at the start), after the hook, as a
// recording writes them: the in-memory recording of a run listens here.
void set_key_listener(std::function<void(std::int64_t frame, KeySet keys)> listener);
void set_held_keys(KeySet keys);
KeySet held_keys();
// Frames of look-ahead are never shown: while drawing is off, draw_image and clear_screen
// leave the pages as they are. Play never reads the pages, so its records do not change.
void set_drawing(bool on);
// For tests: a WAV stops at this many frames instead of the 4 GiB a RIFF header can count.
void set_wav_frame_limit(std::uint32_t frames);
// The virtual clock's milliseconds slept, and the whole clock set, so a run that holds one
// game of a session plays back from the retrace that game began at.
std::int64_t slept_milliseconds();
void set_run_clock(std::int64_t retraces, std::int64_t slept_ms);
// The random generator's state, so a running game can be copied and put back.
std::uint32_t random_generator_state();
void set_random_generator_state(std::uint32_t state);

// --- For back ends and benchmarks: the page through a lookup of 256 32-bit colours.
const std::array<Rgb8, 256>& palette_table();  // the palette as the display shows it
std::array<std::uint32_t, 256> argb_lookup(const std::array<Rgb8, 256>& palette);  // 0xAARRGGBB
// A page kept in 32-bit colour from frame to frame: only the pixels that changed since the
// last conversion are looked up again (all of them after a palette change).
struct RgbaPage {
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(page_bytes);  // 0xAARRGGBB
    std::vector<std::uint8_t> source = std::vector<std::uint8_t>(page_bytes);    // page last converted
    std::array<std::uint32_t, 256> lut{};
    bool filled = false;
};
void convert_page_to_rgba(const std::uint8_t* page, const std::array<Rgb8, 256>& palette, RgbaPage& out);
