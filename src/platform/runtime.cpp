// SPDX-License-Identifier: MIT
#include "platform/runtime.h"

#include <filesystem>
#include <utility>

#include "platform/audio.h"
#include "platform/core_state.h"
#include "platform/files.h"
#include "platform/program.h"
#include "platform/run_state.h"
#include "platform/video.h"

namespace {

// A back end the process ends without closing (see ~Run), still reachable for leak checkers.
Backend* left_to_the_system = nullptr;

// How long a headless run without a frame limit goes on after its last key change: time
// enough for the game to end by itself (a quit, a game over), then no key can come.
constexpr std::int64_t keys_out_grace_retraces = 60 * 60;

void write_shot(std::int64_t frame) {
    const std::vector<std::uint8_t> bmp = bmp_of_page(visible_page_number());
    const std::string name = resolve_write_path("shot" + std::to_string(frame) + ".bmp");
    const Result<void> written =
        write_file_atomically(name, std::string_view(reinterpret_cast<const char*>(bmp.data()), bmp.size()));
    if (!written) report_problem("the key script's SHOT at retrace " + std::to_string(frame) + " was not saved: " + written.error());
}

}  // namespace

Run current_run;

// Only a library's exit() in the middle of play gets here with a back end: the X library
// ends the process so when the display goes away. Closing the window would then wait on the
// lost display for ever, at full speed; the system takes it back. The sound is stopped, as
// its thread calls into the game while the game's own objects go.
Run::~Run() {
    if (!backend) return;
    backend->close_audio();
    left_to_the_system = backend.release();
}

Backend& backend() {
    if (!current_run.backend) current_run.backend = make_headless_backend();
    return *current_run.backend;
}

void end_if_keys_ran_out() {
    const Run& run = current_run;
    if (!run.scripted || run.hook || run.frame_limit > 0 || backend().has_player()) return;
    const std::int64_t last_change = run.script.events.empty() ? 0 : run.script.events.back().frame;
    if (run.next_event < run.script.events.size() || run.retraces < last_change + keys_out_grace_retraces) return;
    current_run.warning = "the keys ran out at retrace " + std::to_string(run.retraces - keys_out_grace_retraces) +
                          " and the game did not end within a minute after; stopped (--frames N ends a run sooner)";
    end_program(0);
}

void apply_due_events() {
    Run& run = current_run;
    const std::vector<ScriptEvent>& events = run.script.events;
    for (; run.next_event < events.size() && events[run.next_event].frame <= run.retraces; ++run.next_event) {
        const ScriptEvent& event = events[run.next_event];
        if (event.shot) {
            write_shot(event.frame);
        } else if (event.end) {
            run.end_due = true;
        } else {
            run.held = event.keys;
        }
    }
}

void reset_platform() {
    close_audio_output();
    drop_recording();
    set_audio_mixer(nullptr);
    current_run = Run{};
    reset_screen_state();
    reset_random_state();
}

Result<void> start_run(std::unique_ptr<Backend> chosen, const RunOptions& options) {
    reset_platform();
    current_run.backend = std::move(chosen);
    current_run.frame_limit = options.frame_limit;
    KeyScript script;
    if (!options.script_file.empty()) {
        const Result<std::vector<std::uint8_t>> bytes =
            read_named_file_bytes(options.script_file, max_script_bytes);
        if (!bytes) return failure("cannot read the key script: " + bytes.error());
        const std::string text(bytes.value().begin(), bytes.value().end());
        Result<KeyScript> parsed = parse_key_script(text, options.script_file);
        if (!parsed) return failure(parsed.error());
        script = std::move(parsed).value();
    }
    std::string record_head;
    if (options.read_head) {
        Result<std::string> head = options.read_head(script);
        if (!head) return failure(head.error());
        record_head = std::move(head).value();
    }
    if (!options.script_file.empty()) use_key_script(script);
    if (!options.wav_file.empty()) {
        if (Result<void> opened = open_sound_file(options.wav_file); !opened) return opened;
    }
    if (!options.record_file.empty()) {
        // Checked before the file is opened: opening it empties it.
        std::error_code ec;
        if (!options.script_file.empty() && std::filesystem::equivalent(options.record_file, options.script_file, ec)) {
            return failure("the key recording " + options.record_file + " is the key script being played, not overwritten");
        }
        const std::string head = "# keys of a recorded session: FRAME KEY+KEY...\n" + record_head;
        if (Result<void> opened = open_recording(options.record_file, head); !opened) return opened;
    }
    return {};
}

void finish_run() {
    close_audio_output();
    finish_recording();
    current_run.backend.reset();
}

const std::string& run_warning() { return current_run.warning; }

void use_key_script(const KeyScript& script) {
    current_run.scripted = true;
    current_run.script = script;
    current_run.next_event = 0;
    apply_due_events();
}

void set_retrace_hook(std::function<void()> hook) { current_run.hook = std::move(hook); }

void set_key_listener(std::function<void(std::int64_t, KeySet)> listener) {
    Run& run = current_run;
    run.key_listener = std::move(listener);
    run.heard = run.held;
    if (run.key_listener && run.held != 0) run.key_listener(run.retraces, run.held);
}

void set_held_keys(KeySet keys) { current_run.held = keys; }

KeySet held_keys() { return current_run.held; }

std::int64_t slept_milliseconds() { return current_run.slept_ms; }

void set_run_clock(std::int64_t retraces, std::int64_t slept_ms) {
    current_run.retraces = retraces;
    current_run.slept_ms = slept_ms;
}
