// SPDX-License-Identifier: MIT
#include "platform/runtime.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <filesystem>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <utility>

#include "platform/audio.h"
#include "platform/core_state.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/output_file.h"
#include "platform/program.h"
#include "platform/video.h"

namespace {

// A back end the process ends without closing (see ~Run), still reachable for leak checkers.
Backend* left_to_the_system = nullptr;

struct Run {
    std::unique_ptr<Backend> backend;
    // The virtual clock: every run, on either back end, replays from its keys alone.
    std::int64_t retraces = 0;
    std::int64_t slept_ms = 0;
    KeySet held = 0;
    bool scripted = false;
    KeyScript script;
    std::size_t next_event = 0;
    bool end_due = false;  // the script's END was reached
    std::int64_t frame_limit = 0;
    OutputFile record;
    std::string record_file;
    std::size_t recorded_bytes = 0;
    KeySet recorded = 0;
    std::string warning;
    std::function<void()> hook;
    std::function<void(std::int64_t, KeySet)> key_listener;
    KeySet heard = 0;
    bool pause_when_away = false;
    KeySet read = 0;  // the keys the game read since the last retrace
    // Only a library's exit() in the middle of play gets here with a back end: the X library
    // ends the process so when the display goes away. Closing the window would then wait on the
    // lost display for ever, at full speed; the system takes it back. The sound is stopped, as
    // its thread calls into the game while the game's own objects go.
    Run() = default;
    Run(Run&&) = default;
    Run& operator=(Run&&) = default;
    ~Run() {
        if (!backend) return;
        backend->close_audio();
        left_to_the_system = backend.release();
    }
};
Run run;

// How long a headless run without a frame limit goes on after its last key change: time
// enough for the game to end by itself (a quit, a game over), then no key can come.
constexpr std::int64_t keys_out_grace_retraces = 60 * 60;

bool backend_has_player();

bool keys_ran_out() {
    if (!run.scripted || run.hook || run.frame_limit > 0 || backend_has_player()) return false;
    const std::int64_t last_change = run.script.events.empty() ? 0 : run.script.events.back().frame;
    return run.next_event >= run.script.events.size() && run.retraces >= last_change + keys_out_grace_retraces;
}

// A RIFF header counts bytes in 32 bits: past this many frames the sizes would wrap.
constexpr std::uint32_t max_wav_frames = (UINT32_C(0xFFFFFFFF) - 36) / 4;

// The sound going out: the registered mixer, the device, and the WAV of what plays. The
// mixer runs under mix_lock, so the game can swap it while a device thread mixes.
struct AudioOut {
    std::mutex mix_lock;
    AudioMixer mixer = nullptr;
    bool device = false;
    OutputFile wav;
    bool wav_open = false;
    bool wav_header_written = false;  // with the first frames, so a failed write ends the run
    std::uint32_t wav_frames = 0;
    std::uint32_t wav_frame_limit = max_wav_frames;
    std::atomic<bool> device_recording{false};
    std::mutex pending_lock;
    std::vector<std::int16_t> pending;  // frames a device played since the last retrace
};
AudioOut audio;

void put_u16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put_u32(std::string& out, std::uint32_t v) {
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

std::string wav_header(std::uint32_t frames) {
    const std::uint32_t data_bytes = frames * 4;
    std::string h = "RIFF";
    put_u32(h, 36 + data_bytes);
    h += "WAVEfmt ";
    put_u32(h, 16);
    put_u16(h, 1);  // PCM
    put_u16(h, 2);
    put_u32(h, audio_rate_hz);
    put_u32(h, audio_rate_hz * 4);
    put_u16(h, 4);
    put_u16(h, 16);
    h += "data";
    put_u32(h, data_bytes);
    return h;
}

// Stops the WAV where it is, complete: the run goes on without it.
void finish_wav() {
    if (!audio.wav_open) return;
    audio.wav_open = false;
    if (Result<void> done = commit_output_file(audio.wav); !done) {
        abandon_output_file(audio.wav);
        end_program_failed("the sound file was not kept: " + done.error());
    }
}

void write_wav_frames(const std::int16_t* frames, std::size_t count) {
    if (!audio.wav_open) return;
    const std::size_t room = audio.wav_frame_limit - audio.wav_frames;
    const bool at_limit = count >= room;
    count = std::min(count, room);
    std::string bytes;
    bytes.reserve(count * 4);
    for (std::size_t i = 0; i < 2 * count; ++i) put_u16(bytes, static_cast<std::uint16_t>(frames[i]));
    audio.wav_frames += static_cast<std::uint32_t>(count);
    // The header follows the data, so a run killed at any moment leaves a WAV that plays
    // to within one retrace of its end.
    Result<void> written = audio.wav_header_written ? Result<void>{} : write_output(audio.wav, wav_header(0));
    audio.wav_header_written = true;
    if (written) written = write_output(audio.wav, bytes);
    if (written) written = rewrite_output(audio.wav, 0, wav_header(audio.wav_frames));
    if (!written) {
        audio.wav_open = false;
        abandon_output_file(audio.wav);
        end_program_failed("cannot write the sound file " + written.error());
    }
    if (at_limit) {
        report_problem("the sound file " + audio.wav.target + " reached the most a WAV can hold (" +
                       std::to_string(audio.wav_frames) + " frames); the rest of the run is not in it");
        finish_wav();
    }
}

void mix_into(std::int16_t* frames, int count) {
    const std::lock_guard lock(audio.mix_lock);
    if (audio.mixer != nullptr) {
        audio.mixer(frames, count);
    } else {
        std::fill_n(frames, 2 * count, std::int16_t{0});
    }
}

// Called by the device on its own thread.
void pull_audio(std::int16_t* frames, int count) {
    mix_into(frames, count);
    if (audio.device_recording.load(std::memory_order_acquire)) {
        const std::lock_guard lock(audio.pending_lock);
        audio.pending.insert(audio.pending.end(), frames, frames + 2 * count);
    }
}

void write_device_frames() {
    std::vector<std::int16_t> played;
    {
        const std::lock_guard lock(audio.pending_lock);
        played.swap(audio.pending);
    }
    write_wav_frames(played.data(), played.size() / 2);
}

// At each retrace: without a device the retrace's own frames are mixed now, in lockstep
// with the clock; with one, what it played since the last retrace is written.
void write_retrace_audio() {
    if (!audio.wav_open) return;
    if (audio.device) {
        write_device_frames();
        return;
    }
    std::array<std::int16_t, 2 * audio_frames_per_retrace> block;
    mix_into(block.data(), audio_frames_per_retrace);
    write_wav_frames(block.data(), audio_frames_per_retrace);
}

void close_audio_output() {
    if (audio.device && run.backend) run.backend->close_audio();
    audio.device = false;
    audio.device_recording.store(false);
    if (audio.wav_open) {
        write_device_frames();
        finish_wav();
    }
    audio.wav_frames = 0;
    audio.wav_frame_limit = max_wav_frames;
    audio.pending.clear();
}

Backend& backend() {
    if (!run.backend) run.backend = make_headless_backend();
    return *run.backend;
}

bool backend_has_player() { return backend().has_player(); }

void write_shot(std::int64_t frame) {
    const std::vector<std::uint8_t> bmp = bmp_of_page(visible_page_number());
    const std::string name = resolve_write_path("shot" + std::to_string(frame) + ".bmp");
    const Result<void> written =
        write_file_atomically(name, std::string_view(reinterpret_cast<const char*>(bmp.data()), bmp.size()));
    if (!written) report_problem("the key script's SHOT at retrace " + std::to_string(frame) + " was not saved: " + written.error());
}

void apply_due_events() {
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

// Room kept for the END line, so a recording at the cap still ends whole.
constexpr std::size_t end_line_room = 32;

std::string end_line() { return std::to_string(run.retraces) + " END\n"; }

// The recording ends here: what it holds is kept, closed by its END line.
void finish_recording() {
    if (run.record.fd < 0) return;
    Result<void> done = write_output(run.record, end_line());
    if (done) done = commit_output_file(run.record);
    if (!done) {
        abandon_output_file(run.record);
        report_problem("the key recording was not kept: " + done.error() + "; " + run.record_file + " is as it was");
    }
}

void give_up_recording(const std::string& why) {
    abandon_output_file(run.record);
    report_problem("recording stopped: " + why + "; " + run.record_file + " is as it was; the game goes on");
}

void record_keys() {
    if (run.record.fd < 0 || run.held == run.recorded) return;
    run.recorded = run.held;
    const std::string line = format_script_line(run.retraces, run.held) + '\n';
    // A recording stays one that can be played back: at the script cap it ends there.
    if (run.recorded_bytes + line.size() + end_line_room > max_script_bytes) {
        report_problem("the key recording " + run.record_file + " reached " + std::to_string(max_script_bytes) +
                       " bytes, the most a key script may hold; recording stopped, the game goes on");
        finish_recording();
        return;
    }
    run.recorded_bytes += line.size();
    // A recording that cannot be written is given up; the game in progress goes on.
    if (Result<void> written = write_output(run.record, line); !written) give_up_recording(written.error());
}

}  // namespace

void reset_platform() {
    close_audio_output();
    abandon_output_file(run.record);
    set_audio_mixer(nullptr);
    run = Run{};
    reset_screen_state();
    reset_random_state();
}

Result<void> start_run(std::unique_ptr<Backend> chosen, const RunOptions& options) {
    reset_platform();
    run.backend = std::move(chosen);
    run.frame_limit = options.frame_limit;
    KeyScript script;
    if (!options.script_file.empty()) {
        const Result<std::vector<std::uint8_t>> bytes =
            read_file_bytes(options.script_file, IfMissing::fail, max_script_bytes);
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
        Result<OutputFile> opened = open_output_file(options.wav_file);
        if (!opened) return failure("cannot create the sound file " + opened.error(), opened.kind());
        audio.wav = std::move(opened).value();
        audio.wav_open = true;
        audio.wav_header_written = false;
    }
    if (!options.record_file.empty()) {
        // Checked before the file is opened: opening it empties it.
        std::error_code ec;
        if (!options.script_file.empty() && std::filesystem::equivalent(options.record_file, options.script_file, ec)) {
            return failure("the key recording " + options.record_file + " is the key script being played, not overwritten");
        }
        run.record_file = options.record_file;
        Result<OutputFile> opened = open_output_file(options.record_file);
        if (!opened) return failure("cannot create the key recording " + opened.error(), opened.kind());
        run.record = std::move(opened).value();
        const std::string head = "# keys of a recorded session: FRAME KEY+KEY...\n" + record_head;
        run.recorded_bytes = head.size();
        if (Result<void> written = write_output(run.record, head); !written) give_up_recording(written.error());
        record_keys();
    }
    return {};
}

void finish_run() {
    close_audio_output();
    finish_recording();
    run.backend.reset();
}

const std::string& run_warning() { return run.warning; }

void use_key_script(const KeyScript& script) {
    run.scripted = true;
    run.script = script;
    run.next_event = 0;
    apply_due_events();
}

Result<void> open_screen(int flags) {
    clear_both_pages();
    return backend().open(flags);
}

void hide_pointer() { backend().hide_pointer(); }

void wait_retrace() {
    // A script's END at retrace 0 takes effect here, not inside start_run.
    if (run.end_due) end_program(0);
    write_retrace_audio();
    ++run.retraces;
    backend().keys_read(run.read);
    run.read = 0;
    backend().retrace(run.retraces, page_data(visible_page_number()), palette_table());
    if (backend().close_requested()) end_program(0);
    if (run.scripted) {
        apply_due_events();
        // Where the recorded session ended: before its keys of this retrace mattered.
        if (run.end_due) end_program(0);
    } else {
        run.held = backend().held_keys();
        if (run.pause_when_away && backend().away()) run.held |= key_bit(key::escape);
    }
    if (run.hook) run.hook();
    record_keys();
    if (run.key_listener && run.held != run.heard) {
        run.heard = run.held;
        run.key_listener(run.retraces, run.held);
    }
    if (run.frame_limit > 0 && run.retraces >= run.frame_limit) end_program(0);
    if (keys_ran_out()) {
        run.warning = "the keys ran out at retrace " + std::to_string(run.retraces - keys_out_grace_retraces) +
                      " and the game did not end within a minute after; stopped (--frames N ends a run sooner)";
        end_program(0);
    }
}

void present_frame() {
    copy_page();
    wait_retrace();
    lock_screen();
    if (!no_sleep()) sleep_ms(2);
    unlock_screen();
}

void wait_keys_released(std::initializer_list<int> codes) {
    const auto any_held = [&] {
        for (const int code : codes) {
            if (key_down(code)) return true;
        }
        return false;
    };
    while (any_held()) wait_retrace();
}

void end_program(int status) { throw ProgramEnd{status, {}}; }

void end_program_failed(const std::string& message) { throw ProgramEnd{1, message}; }

void report_problem(const std::string& message) {
    std::fprintf(stderr, "tuvak: %s\n", printable_text(message).c_str());
}

std::string printable_text(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    const auto escape = [&](unsigned char c) {
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The length of a well-formed UTF-8 sequence starting here, 0 for none.
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2, code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3, code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4, code = c & 0x07;
        }
        for (std::size_t k = 1; length != 0 && k < length; ++k) {
            const auto next = i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
            if ((next & 0xC0) != 0x80) {
                length = 0;
                break;
            }
            code = (code << 6) | (next & 0x3F);
        }
        const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        const bool invalid = code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF);
        if (length == 0 || overlong || invalid || (code >= 0x80 && code < 0xA0)) {
            escape(c);
            ++i;
        } else if (code == 0xFEFF) {
            out += "<BOM>";
            i += length;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

void set_retrace_hook(std::function<void()> hook) { run.hook = std::move(hook); }

void set_key_listener(std::function<void(std::int64_t, KeySet)> listener) {
    run.key_listener = std::move(listener);
    run.heard = run.held;
    if (run.key_listener && run.held != 0) run.key_listener(run.retraces, run.held);
}

void set_held_keys(KeySet keys) { run.held = keys; }

KeySet held_keys() { return run.held; }

void set_pause_when_away(bool on) { run.pause_when_away = on; }

bool key_down(int code) {
    run.read |= key_bit(code);
    return (run.held & key_bit(code)) != 0;
}

double timer_seconds() {
    return static_cast<double>(run.retraces) / 60.0 + static_cast<double>(run.slept_ms) / 1000.0;
}

void sleep_ms(int ms) {
    if (ms <= 0) return;
    run.slept_ms += ms;
    backend().sleep(ms);
}

std::int64_t retrace_count() { return run.retraces; }

std::int64_t slept_milliseconds() { return run.slept_ms; }

void set_run_clock(std::int64_t retraces, std::int64_t slept_ms) {
    run.retraces = retraces;
    run.slept_ms = slept_ms;
}

void set_wav_frame_limit(std::uint32_t frames) { audio.wav_frame_limit = std::min(frames, max_wav_frames); }

void set_audio_mixer(AudioMixer mixer) {
    const std::lock_guard lock(audio.mix_lock);
    audio.mixer = mixer;
}

Result<void> start_audio() {
    if (audio.device) return {};
    const Result<bool> opened = backend().open_audio(pull_audio);
    if (!opened) return failure(opened.error());
    audio.device = opened.value();
    if (audio.device) audio.device_recording.store(audio.wav_open, std::memory_order_release);
    return {};
}

void stop_audio() {
    if (!audio.device) return;
    backend().close_audio();
    audio.device = false;
    audio.device_recording.store(false);
    if (audio.wav_open) write_device_frames();
}
