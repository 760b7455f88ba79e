// SPDX-License-Identifier: MIT
#include "platform/window_backend.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/program.h"
#include "platform/sdl/sdl_controls.h"
#include "platform/sdl/sdl_pad.h"
#include "platform/video.h"
#include "platform/window_place.h"

namespace {

using Clock = std::chrono::steady_clock;

// 320 x 200 shown at 4:3: each pixel 1.2 times taller than wide.
constexpr int shown_width = 320;
constexpr int shown_height = 240;
constexpr int max_window_scale = 3;
// Further behind than this (a dragged window, a slow load) the pace starts afresh instead
// of rushing frames to catch up.
constexpr std::int64_t rebase_after_frames = 4;
// A window manager frames a new window well within this many retraces (half a second).
constexpr std::int64_t restore_within_frames = 30;

Clock::duration frames_to_duration(std::int64_t frames) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(frames * 1'000'000'000 / 60));
}

bool has_gpu_render_node() {
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/dev/dri", ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

// Without a GPU, the accelerated renderer is OpenGL in software and costs several times
// what the plain window surface does.
bool use_software_renderer() {
    const char* forced = std::getenv("TUVAK_RENDERER");
    if (forced != nullptr && std::strcmp(forced, "software") == 0) return true;
    if (forced != nullptr && std::strcmp(forced, "accelerated") == 0) return false;
    return !has_gpu_render_node();
}

std::string display_name() {
    if (const char* x = std::getenv("DISPLAY"); x != nullptr && *x != '\0') return std::string("\"") + x + "\"";
    if (const char* w = std::getenv("WAYLAND_DISPLAY"); w != nullptr && *w != '\0') {
        return std::string("\"") + w + "\"";
    }
    return "(none: DISPLAY is not set)";
}

bool is_invisible_driver(std::string_view driver) { return driver == "offscreen" || driver == "dummy"; }

// A player without a display is told where the game can run; the invisible drivers show nothing.
std::string no_screen_message(const std::string& why) {
    return "cannot open the screen on display " + display_name() + ": " + why +
           "; run the game inside a desktop session";
}

// A function of a shared library SDL loads too (one copy in the process), or nullptr when the
// library is not there. The library stays loaded, so what is set in it stays.
template <typename Function>
Function library_function(const char* library, const char* name) {
    void* handle = dlopen(library, RTLD_LAZY | RTLD_LOCAL);
    return handle == nullptr ? nullptr : reinterpret_cast<Function>(dlsym(handle, name));
}

void ignore_alsa_message(const char*, int, const char*, int, const char*, ...) {}
void ignore_wayland_message(const char*, va_list) {}

// With no sound card ALSA writes lines of its own while SDL probes it, before the game says in
// its one line that it plays silently: ALSA takes a silent handler for them.
void quiet_alsa() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    const auto set_handler = library_function<int (*)(Handler)>("libasound.so.2", "snd_lib_error_set_handler");
    if (set_handler != nullptr) set_handler(&ignore_alsa_message);
}

// With no display at all SDL probes Wayland too, whose library complains of a missing runtime
// folder before the game's own line. Only then: a Wayland session keeps its messages.
void quiet_wayland_probe() {
    if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland != nullptr && *wayland != '\0') return;
    using Handler = void (*)(const char*, va_list);
    const auto set_handler = library_function<void (*)(Handler)>("libwayland-client.so.0", "wl_log_set_handler_client");
    if (set_handler != nullptr) set_handler(&ignore_wayland_message);
}

bool driver_asked_for(std::string_view driver) {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return asked != nullptr && std::string_view(asked).find(driver) != std::string_view::npos;
}

// Arrows, Enter, Escape and Space by position; Y, N and S by the letter on the key, so
// the questions work on every layout.
int scan_code_of(const SDL_Keysym& key) {
    switch (key.scancode) {
        case SDL_SCANCODE_ESCAPE: return key::escape;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return key::enter;
        case SDL_SCANCODE_SPACE: return key::space;
        case SDL_SCANCODE_UP: return key::up;
        case SDL_SCANCODE_DOWN: return key::down;
        case SDL_SCANCODE_LEFT: return key::left;
        case SDL_SCANCODE_RIGHT: return key::right;
        default: break;
    }
    switch (key.sym) {
        case SDLK_y: return key::y;
        case SDLK_n: return key::n;
        case SDLK_s: return key::s;
        default: return 0;
    }
}

// The largest 4:3 rectangle centred in the output: letterboxed in any window shape.
SDL_Rect shown_rect(int out_w, int out_h) {
    SDL_Rect r{};
    if (out_w * shown_height > out_h * shown_width) {
        r.h = out_h;
        r.w = out_h * shown_width / shown_height;
    } else {
        r.w = out_w;
        r.h = out_w * shown_height / shown_width;
    }
    r.x = (out_w - r.w) / 2;
    r.y = (out_h - r.h) / 2;
    return r;
}

class SdlBackend final : public Backend {
public:
    explicit SdlBackend(WindowOptions options) : options_(std::move(options)) {}
    ~SdlBackend() override { close(); }

    Result<void> open(int flags) override {
        const bool fullscreen = (flags & 1) != 0;
        software_ = use_software_renderer();
        SDL_SetMainReady();
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        if (software_) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        quiet_wayland_probe();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            return failure(no_screen_message(SDL_GetError()));
        }
        video_ = true;
        // With no display SDL falls back to drawing nowhere; that counts only when asked for.
        if (const char* driver = SDL_GetCurrentVideoDriver(); driver != nullptr && is_invisible_driver(driver) &&
                                                               !driver_asked_for(driver)) {
            close();
            return failure(no_screen_message("there is no display to show it on"));
        }
        read_remembered_place();
        scale_ = window_scale();
        if (!create_window(fullscreen) && !create_window(!fullscreen)) {
            const std::string why = "cannot open a window or full screen on display " + display_name() + ": " + SDL_GetError();
            close();
            return failure(why);
        }
        // Without gamepads the keyboard still plays: the player is told once.
        controls_ = load_controls();
        if (const Result<void> pads = pads_.open(controls_); !pads) report_problem(pads.error());
        start_ = Clock::now();
        start_frame_ = 0;
        return {};
    }

    void hide_pointer() override {
        if (video_) SDL_ShowCursor(SDL_DISABLE);
    }

    void retrace(std::int64_t n, const std::uint8_t* page, const std::array<Rgb8, 256>& palette) override {
        if (window_ == nullptr) return;
        wait_for_deadline(n);
        present(page, palette);
        pads_.advance(n);
        poll_events();
        // A window manager that placed it right sends no move; a later move is the player's.
        if (n >= restore_within_frames) place_to_restore_.reset();
    }

    void sleep(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    KeySet held_keys() const override { return keys_ | pads_.held_keys(); }
    bool close_requested() const override { return close_requested_; }
    bool away() const override { return unfocused_ || minimised_; }
    bool has_player() const override { return true; }

    // 48 kHz stereo 16-bit through a callback, 512 frames a buffer (about 11 ms), so a cue
    // sounds soon after its retrace and the frame loop never waits for the device.
    Result<bool> open_audio(AudioMixer pull) override {
        quiet_alsa();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return failure(std::string("no sound: ") + SDL_GetError());
        audio_init_ = true;
        const char* driver = SDL_GetCurrentAudioDriver();
        if (driver != nullptr && std::strcmp(driver, "dummy") == 0) {
            close_audio();
            return failure("no sound: the audio driver is \"dummy\"");
        }
        SDL_AudioSpec want{};
        want.freq = audio_rate_hz;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 512;
        want.callback = &SdlBackend::fill_audio;
        want.userdata = this;
        SDL_AudioSpec have{};
        pull_ = pull;
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            const std::string why = std::string("no sound: cannot open an audio device: ") + SDL_GetError();
            close_audio();
            return failure(why);
        }
        audio_paused_ = away();
        SDL_PauseAudioDevice(device_, audio_paused_ ? 1 : 0);
        return true;
    }

    void close_audio() override {
        if (device_ != 0) SDL_CloseAudioDevice(device_);
        device_ = 0;
        if (audio_init_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audio_init_ = false;
    }

private:
    static void fill_audio(void* self, Uint8* stream, int bytes) {
        static_cast<SdlBackend*>(self)->pull_(reinterpret_cast<std::int16_t*>(stream), bytes / 4);
    }

    void read_remembered_place() {
        const Result<std::optional<WindowPlace>> read = read_window_place();
        if (!read) {
            report_problem(read.error() + " (the window opens in the middle)");
            return;
        }
        remembered_ = read.value();
    }

    // Where the window opens: where it was last time when that still fits a display, else
    // in the middle; --scale sets the size whatever was remembered.
    // The window's multiple of 320 x 240: as asked, but never more than the screen holds, so
    // its title bar stays on the screen; unasked, as large as the screen holds up to 3.
    int window_scale() const {
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return options_.scale > 0 ? options_.scale : 1;
        const int fits = std::max(1, std::min(usable.w / shown_width, usable.h / shown_height));
        if (options_.scale == 0) return std::min(fits, max_window_scale);
        if (options_.scale <= fits) return options_.scale;
        report_problem("--scale " + std::to_string(options_.scale) + " does not fit the screen's " +
                       std::to_string(usable.w) + "x" + std::to_string(usable.h) + "; the window opens at --scale " +
                       std::to_string(fits));
        return fits;
    }

    WindowPlace opening_place() const {
        const int scale = scale_;
        WindowPlace place{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, shown_width * scale, shown_height * scale};
        if (!remembered_) return place;
        std::vector<WindowPlace> displays;
        for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
            SDL_Rect bounds;
            if (SDL_GetDisplayBounds(i, &bounds) == 0) displays.push_back({bounds.x, bounds.y, bounds.w, bounds.h});
        }
        WindowPlace wanted = *remembered_;
        if (options_.scale > 0) {
            wanted.width = place.width;
            wanted.height = place.height;
        }
        if (wanted.width < shown_width || wanted.height < shown_height || !fits_a_display(wanted, displays)) return place;
        return wanted;
    }

    bool create_window(bool fullscreen) {
        const WindowPlace place = opening_place();
        const Uint32 window_flags = SDL_WINDOW_RESIZABLE | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        window_ = SDL_CreateWindow(options_.title.c_str(), place.x, place.y, place.width, place.height, window_flags);
        if (window_ == nullptr) return false;
        // A window manager may frame the window where its inside was asked to be, so it would
        // creep down by the title bar at every start: its first move puts it back.
        if (place.x != static_cast<int>(SDL_WINDOWPOS_CENTERED)) place_to_restore_ = place;
        SDL_SetWindowMinimumSize(window_, shown_width, shown_height);
        set_icon();

        // Vsync keeps the accelerated path from tearing; the deadline clock still sets the pace.
        if (!software_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (renderer_ != nullptr) {
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                         screen_width, screen_height);
        }
        if (texture_ == nullptr) {
            destroy_window();
            return false;
        }
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
        return true;
    }

    void set_icon() {
        SDL_Surface* icon = SDL_LoadBMP(resolve_path(window_icon_file).c_str());
        if (icon == nullptr) {
            report_problem(std::string(window_icon_file) + ": cannot load the window's icon: " + SDL_GetError());
            return;
        }
        SDL_SetWindowIcon(window_, icon);
        SDL_FreeSurface(icon);
    }

    // Only a plain window's place is kept: full screen and maximised are states, not places.
    void note_windowed_place() {
        if (window_ == nullptr) return;
        const Uint32 flags = SDL_GetWindowFlags(window_);
        if ((flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0) return;
        WindowPlace place;
        SDL_GetWindowPosition(window_, &place.x, &place.y);
        SDL_GetWindowSize(window_, &place.width, &place.height);
        windowed_place_ = place;
    }

    void remember_place() {
        note_windowed_place();
        if (!windowed_place_ || windowed_place_ == remembered_) return;
        if (const Result<void> saved = write_window_place(*windowed_place_); !saved) {
            report_problem("cannot keep the window's place: " + saved.error());
        }
        remembered_ = windowed_place_;
    }

    void destroy_window() {
        if (multiple_ != nullptr) SDL_DestroyTexture(multiple_);
        multiple_ = nullptr;
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        texture_ = nullptr;
        renderer_ = nullptr;
        window_ = nullptr;
    }

    void close() {
        close_audio();
        pads_.close();
        remember_place();
        destroy_window();
        if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        video_ = false;
    }

    // Retrace n is due at start + n / 60 s: no drift, whatever each frame took.
    void wait_for_deadline(std::int64_t n) {
        const Clock::time_point deadline = start_ + frames_to_duration(n - start_frame_);
        const Clock::time_point now = Clock::now();
        if (now > deadline + frames_to_duration(rebase_after_frames)) {
            start_ = now;
            start_frame_ = n;
            return;
        }
        std::this_thread::sleep_until(deadline);
    }

    // Even pixels at any size: the page is first drawn sharp at the smallest whole multiple that
    // covers the picture, then scaled down smoothly by less than 2. Each column then comes out
    // the same width, and an edge between two blends over at most one pixel of the screen.
    SDL_Texture* multiple_of(const SDL_Rect& dest) {
        const int wide = (dest.w + screen_width - 1) / screen_width;
        const int high = (dest.h + screen_height - 1) / screen_height;
        if (wide * screen_width == dest.w && high * screen_height == dest.h) return texture_;
        if (multiple_ == nullptr || multiple_wide_ != wide || multiple_high_ != high) {
            if (multiple_ != nullptr) SDL_DestroyTexture(multiple_);
            multiple_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                          wide * screen_width, high * screen_height);
            multiple_wide_ = wide;
            multiple_high_ = high;
            // Without target textures the picture is still shown, sharp but uneven.
            if (multiple_ == nullptr) return texture_;
            SDL_SetTextureScaleMode(multiple_, SDL_ScaleModeLinear);
        }
        if (multiple_ == nullptr || SDL_SetRenderTarget(renderer_, multiple_) != 0) return texture_;
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        return multiple_;
    }

    void present(const std::uint8_t* page, const std::array<Rgb8, 256>& palette) {
        // Blocks of the page that did not change since the last retrace keep their colours.
        convert_page_to_rgba(page, palette, rgba_);
        SDL_UpdateTexture(texture_, nullptr, rgba_.pixels.data(), screen_width * 4);
        int out_w = 0, out_h = 0;
        SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
        const SDL_Rect dest = shown_rect(out_w, out_h);
        SDL_Texture* shown = multiple_of(dest);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, shown, nullptr, &dest);
        SDL_RenderPresent(renderer_);
    }

    void toggle_fullscreen() {
        const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    }

    void on_window_event(const SDL_WindowEvent& event) {
        switch (event.event) {
            case SDL_WINDOWEVENT_FOCUS_LOST:
                // Keys let go in another window send no release here.
                keys_ = 0;
                pads_.release_all();
                unfocused_ = true;
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: unfocused_ = false; break;
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_HIDDEN: minimised_ = true; break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SHOWN: minimised_ = false; break;
            case SDL_WINDOWEVENT_MOVED:
                if (place_to_restore_) {
                    const WindowPlace wanted = *place_to_restore_;
                    place_to_restore_.reset();
                    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
                    if (!full && (event.data1 != wanted.x || event.data2 != wanted.y)) {
                        SDL_SetWindowPosition(window_, wanted.x, wanted.y);
                    }
                }
                note_windowed_place();
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED: note_windowed_place(); break;
            case SDL_WINDOWEVENT_MAXIMIZED:
                // Maximising means full screen here; leaving it comes back to the window as it
                // was before.
                SDL_RestoreWindow(window_);
                SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
                break;
            default: break;
        }
    }

    // The built-in keys first: the player's own only add to them.
    int key_code_of(const SDL_Keysym& key) const {
        if (const int code = scan_code_of(key); code != 0) return code;
        for (const auto& [scancode, code] : controls_.keys) {
            if (scancode == key.scancode) return code;
        }
        return 0;
    }

    void poll_events() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (pads_.handle(event)) continue;
            switch (event.type) {
                case SDL_QUIT: close_requested_ = true; break;
                case SDL_KEYDOWN: {
                    const SDL_Keysym& k = event.key.keysym;
                    const bool alt_enter =
                        (k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER) && (k.mod & KMOD_ALT) != 0;
                    if (alt_enter || k.sym == SDLK_F11) {
                        if (event.key.repeat == 0) toggle_fullscreen();
                        break;
                    }
                    keys_ |= key_bit(key_code_of(k));
                    break;
                }
                case SDL_KEYUP: keys_ &= static_cast<KeySet>(~key_bit(key_code_of(event.key.keysym))); break;
                case SDL_WINDOWEVENT: on_window_event(event.window); break;
                default: break;
            }
        }
        // Sound waits for the player too: a paused device asks the mixer for nothing, so the
        // music goes on from where it stopped.
        if (device_ != 0 && away() != audio_paused_) {
            audio_paused_ = away();
            SDL_PauseAudioDevice(device_, audio_paused_ ? 1 : 0);
        }
    }

    WindowOptions options_;
    int scale_ = 1;
    bool software_ = false;
    bool video_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Texture* multiple_ = nullptr;  // the page at a whole multiple, smoothed to the screen
    int multiple_wide_ = 0;
    int multiple_high_ = 0;
    RgbaPage rgba_;
    Clock::time_point start_{};
    std::int64_t start_frame_ = 0;
    KeySet keys_ = 0;
    Controls controls_ = default_controls();
    Pads pads_;
    std::optional<WindowPlace> remembered_;      // as read from the file, or as last written
    std::optional<WindowPlace> windowed_place_;  // the plain window's place, last seen
    std::optional<WindowPlace> place_to_restore_;  // until the window manager has framed it
    bool close_requested_ = false;
    bool unfocused_ = false;  // only after a focus was lost: a window never focused still plays
    bool minimised_ = false;
    bool audio_paused_ = false;
    bool audio_init_ = false;
    SDL_AudioDeviceID device_ = 0;
    AudioMixer pull_ = nullptr;
};

}  // namespace

std::unique_ptr<Backend> make_window_backend(const WindowOptions& options) {
    return std::make_unique<SdlBackend>(options);
}
