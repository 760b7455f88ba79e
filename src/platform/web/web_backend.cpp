// SPDX-License-Identifier: MIT
// The browser back end: the page's canvas is the window, the page's keyboard the keyboard,
// Web Audio the sound device. The game's blocking loop yields to the browser at each
// retrace (ASYNCIFY), so no screen or play code knows it runs in a page.
#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/audio.h"
#include "platform/input.h"
#include "platform/runtime.h"
#include "platform/sound_relay.h"
#include "platform/video.h"
#include "platform/window_backend.h"

// The page's side, in web_glue.js.
extern "C" {
int tuvak_web_open(int fullscreen);
int tuvak_web_test_mode();
double tuvak_web_now_ms();
// changed 0: the same picture as last time, not shown again (the page still counts the frame).
void tuvak_web_show(const std::uint32_t* rgba, int width, int height, int changed);
void tuvak_web_wait_frame(double deadline_ms);  // sleeps (ASYNCIFY) until a display frame past it
void tuvak_web_yield();                         // sleeps (ASYNCIFY) for one turn of the browser
void tuvak_web_wait_input();                    // sleeps (ASYNCIFY) until a key, a touch or a pad
int tuvak_web_key_held(int scan_code);  // a key or a pad's button or stick standing for it
void tuvak_web_poll_pads();             // reads the pads once a retrace
int tuvak_web_away();  // the page was hidden or lost focus since the last ask, or still is
int tuvak_web_open_audio(int frames_per_buffer);
void tuvak_web_close_audio();
int tuvak_web_open_worklet();  // 0: this browser has no audio worklet
void tuvak_web_sound_command(int kind, int id, int param);
void tuvak_web_send_run(const char* run);
void tuvak_web_asking(int on);  // a question reads Y and N: the page offers their buttons
}

namespace {

// Further behind than this (a hidden tab, a slow load) the pace starts afresh instead of
// rushing frames to catch up.
constexpr std::int64_t rebase_after_frames = 4;
constexpr double ms_per_retrace = 1000.0 / 60.0;
// A test run shows its page and lets the browser breathe this often, in real time.
constexpr double test_yield_ms = 50.0;
constexpr int audio_frames_per_buffer = 2048;
// A question whose picture has stood this many retraces sleeps until the player acts.
constexpr int still_retraces_before_sleep = 2;

AudioMixer audio_pull = nullptr;
std::array<std::int16_t, 2 * audio_frames_per_buffer> audio_buffer{};

class WebBackend final : public Backend {
public:
    Result<void> open(int flags) override {
        test_mode_ = tuvak_web_test_mode() != 0;
        if (tuvak_web_open(flags & 1) == 0) return failure("cannot open the screen: the page has no canvas to draw on");
        start_ms_ = tuvak_web_now_ms();
        start_frame_ = 0;
        last_yield_ms_ = start_ms_;
        return {};
    }

    void retrace(std::int64_t n, const std::uint8_t* page, const std::array<Rgb8, 256>& palette) override {
        if (test_mode_) {
            // The virtual clock alone sets the pace; the page is shown when the browser gets a turn.
            const double now = tuvak_web_now_ms();
            if (now - last_yield_ms_ < test_yield_ms) return;
            show(page, palette);
            tuvak_web_yield();
            last_yield_ms_ = tuvak_web_now_ms();
            return;
        }
        show(page, palette);
        // Waiting for Y or N over a still picture, with no key down, the page presents
        // nothing and the loop sleeps; the play is the same, for a retrace only counts once
        // it has passed. A key wakes it, and it runs on while any key is down.
        if (asking_ && still_retraces_ >= still_retraces_before_sleep && keys_ == 0) {
            tuvak_web_wait_input();
        } else {
            wait_for_deadline(n);
        }
        poll_keys();
    }

    KeySet held_keys() const override { return keys_; }
    bool away() const override { return away_; }
    bool has_player() const override { return !test_mode_; }

    void keys_read(KeySet keys) override {
        const bool asking = (keys & (key_bit(key::y) | key_bit(key::n))) != 0;
        if (asking == asking_) return;
        asking_ = asking;
        tuvak_web_asking(asking ? 1 : 0);
    }

    // A test run plays silently, as a headless one does. The mixer runs in the page's audio
    // worklet, away from the game's thread, so a busy page never starves the sound; a browser
    // without worklets mixes here, between two retraces.
    Result<bool> open_audio(AudioMixer pull) override {
        if (test_mode_) return false;
        if (tuvak_web_open_worklet() != 0) {
            set_sound_relay(tuvak_web_sound_command);
            return true;
        }
        audio_pull = pull;
        if (tuvak_web_open_audio(audio_frames_per_buffer) == 0) {
            audio_pull = nullptr;
            return failure("no sound: this browser has no Web Audio");
        }
        return true;
    }

    void close_audio() override {
        set_sound_relay(nullptr);
        tuvak_web_close_audio();
        audio_pull = nullptr;
    }

private:
    // Retrace n is due at start + n / 60 s: no drift, whatever the display's own refresh.
    void wait_for_deadline(std::int64_t n) {
        const double deadline = start_ms_ + static_cast<double>(n - start_frame_) * ms_per_retrace;
        if (tuvak_web_now_ms() > deadline + rebase_after_frames * ms_per_retrace) {
            start_ms_ = tuvak_web_now_ms();
            start_frame_ = n;
        }
        tuvak_web_wait_frame(start_ms_ + static_cast<double>(n - start_frame_) * ms_per_retrace);
    }

    void show(const std::uint8_t* page, const std::array<Rgb8, 256>& palette) {
        const bool same = shown_once_ && palette == shown_palette_ && std::equal(page, page + page_bytes, shown_page_.begin());
        if (same) {
            ++still_retraces_;
            tuvak_web_show(rgba_.data(), screen_width, screen_height, 0);
            return;
        }
        shown_once_ = true;
        still_retraces_ = 0;
        shown_palette_ = palette;
        std::copy(page, page + page_bytes, shown_page_.begin());
        // The canvas takes bytes R, G, B, A in memory order.
        std::array<std::uint32_t, 256> lut;
        for (int i = 0; i < 256; ++i) {
            lut[i] = 0xFF000000u | (std::uint32_t{palette[i].b} << 16) | (std::uint32_t{palette[i].g} << 8) |
                     palette[i].r;
        }
        for (int i = 0; i < page_bytes; ++i) rgba_[i] = lut[page[i]];
        tuvak_web_show(rgba_.data(), screen_width, screen_height, 1);
    }

    void poll_keys() {
        tuvak_web_poll_pads();
        KeySet keys = 0;
        for (const ScriptKey& k : script_keys) {
            if (tuvak_web_key_held(k.code) != 0) keys |= key_bit(k.code);
        }
        keys_ = keys;
        away_ = tuvak_web_away() != 0;
    }

    bool test_mode_ = false;
    std::vector<std::uint32_t> rgba_ = std::vector<std::uint32_t>(page_bytes);
    std::vector<std::uint8_t> shown_page_ = std::vector<std::uint8_t>(page_bytes);
    std::array<Rgb8, 256> shown_palette_{};
    bool shown_once_ = false;
    int still_retraces_ = 0;
    double start_ms_ = 0;
    std::int64_t start_frame_ = 0;
    double last_yield_ms_ = 0;
    KeySet keys_ = 0;
    bool away_ = false;
    bool asking_ = false;
};

}  // namespace

// Web Audio asks for each buffer between two retraces, while the game sleeps.
extern "C" EMSCRIPTEN_KEEPALIVE std::int16_t* tuvak_web_fill_audio(int count) {
    if (count > audio_frames_per_buffer) count = audio_frames_per_buffer;
    if (audio_pull != nullptr) {
        audio_pull(audio_buffer.data(), count);
    } else {
        audio_buffer.fill(0);
    }
    return audio_buffer.data();
}

// The page is this build's window: main asks for the window back end by the one name it knows.
std::unique_ptr<Backend> make_window_backend(const WindowOptions& /*options*/) {
    // This C library starts with a umask of 0777: every file the game saves would get mode 0
    // and could not be opened again. A page gets the mask a desktop session has.
    ::umask(022);
    return std::make_unique<WebBackend>();
}

void post_run_to_page(const std::string& run) { tuvak_web_send_run(run.c_str()); }
