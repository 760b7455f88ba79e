#include "platform/runtime.h"

#include <fstream>
#include <iterator>
#include <utility>

#include "platform/core_state.h"

namespace {

struct Run {
    std::unique_ptr<Backend> backend;
    // The virtual clock: every run, on either back end, replays from its keys alone.
    std::int64_t retraces = 0;
    std::int64_t slept_ms = 0;
    KeySet held = 0;
    bool scripted = false;
    KeyScript script;
    std::size_t next_event = 0;
    std::int64_t frame_limit = 0;
    std::ofstream record;
    KeySet recorded = 0;
    std::function<void()> hook;
};
Run run;

Backend& backend() {
    if (!run.backend) run.backend = make_headless_backend();
    return *run.backend;
}

void write_shot(std::int64_t frame) {
    const std::vector<std::uint8_t> bmp = bmp_of_page(visible_page_number());
    std::ofstream out("shot" + std::to_string(frame) + ".bmp", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
}

void apply_due_events() {
    const std::vector<ScriptEvent>& events = run.script.events;
    for (; run.next_event < events.size() && events[run.next_event].frame <= run.retraces; ++run.next_event) {
        const ScriptEvent& event = events[run.next_event];
        if (event.shot) {
            write_shot(event.frame);
        } else {
            run.held = event.keys;
        }
    }
}

void record_keys() {
    if (!run.record.is_open() || run.held == run.recorded) return;
    run.recorded = run.held;
    // Flushed line by line, so the recording survives however the program ends.
    run.record << format_script_line(run.retraces, run.held) << '\n' << std::flush;
}

}  // namespace

void reset_platform() {
    run = Run{};
    reset_screen_state();
    reset_random_state();
}

Result<void> start_run(std::unique_ptr<Backend> chosen, const RunOptions& options) {
    reset_platform();
    run.backend = std::move(chosen);
    run.frame_limit = options.frame_limit;
    if (!options.script_file.empty()) {
        std::ifstream in(options.script_file, std::ios::binary);
        if (!in) return failure("cannot read the key script " + options.script_file);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const Result<KeyScript> script = parse_key_script(text, options.script_file);
        if (!script) return failure(script.error());
        use_key_script(script.value());
    }
    if (!options.record_file.empty()) {
        run.record.open(options.record_file, std::ios::trunc);
        if (!run.record) return failure("cannot create the key recording " + options.record_file);
        run.record << "# keys of a recorded session: FRAME KEY+KEY...\n" << std::flush;
        record_keys();
    }
    return {};
}

void finish_run() {
    run.record.close();
    run.backend.reset();
}

void use_key_script(const KeyScript& script) {
    run.scripted = true;
    run.script = script;
    run.next_event = 0;
    apply_due_events();
}

Result<void> open_screen(int flags) {
    clear_both_pages();
    if (backend().open(flags)) return {};
    return failure(backend().error());
}

void hide_pointer() { backend().hide_pointer(); }

void wait_retrace() {
    ++run.retraces;
    backend().retrace(run.retraces, page_data(visible_page_number()), palette_table());
    if (backend().close_requested()) end_program(0);
    if (run.scripted) {
        apply_due_events();
    } else {
        run.held = backend().held_keys();
    }
    if (run.hook) run.hook();
    record_keys();
    if (run.frame_limit > 0 && run.retraces >= run.frame_limit) end_program(0);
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

void end_program(int status) { throw ProgramEnd{status}; }

void set_retrace_hook(std::function<void()> hook) { run.hook = std::move(hook); }

void set_held_keys(KeySet keys) { run.held = keys; }

KeySet held_keys() { return run.held; }

bool key_down(int code) { return (run.held & key_bit(code)) != 0; }

double timer_seconds() {
    return static_cast<double>(run.retraces) / 60.0 + static_cast<double>(run.slept_ms) / 1000.0;
}

void sleep_ms(int ms) {
    if (ms <= 0) return;
    run.slept_ms += ms;
    backend().sleep(ms);
}

std::int64_t retrace_count() { return run.retraces; }
