// The program's entry: options, the back end, start-up, and the main menu until the end.
#include <cstdio>
#include <string>
#include <vector>

#include "assets/settings.h"
#include "platform/platform.h"
#include "platform/runtime.h"
#include "platform/sdl/sdl_backend.h"
#include "shell/command_line.h"
#include "shell/main_menu.h"
#include "shell/startup.h"
#include "sound/sound.h"
#include "stage/play_state.h"

namespace {

int fail(const std::string& message, int status) {
    std::fprintf(stderr, "tuvak: %s\n", message.c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const Result<CommandLine> parsed = parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed) {
        std::fprintf(stderr, "tuvak: %s\n%s", parsed.error().c_str(), usage_text());
        return 2;
    }
    const CommandLine& options = parsed.value();
    if (options.help) {
        std::fputs(usage_text(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("tuvak %s\n", TUVAK_VERSION);
        return 0;
    }
    start_stage = options.start_stage;

    RunOptions run;
    run.script_file = options.script_file;
    run.frame_limit = options.frame_limit;
    run.record_file = options.record_file;
    run.wav_file = options.wav_file;
    const Result<void> started = start_run(options.headless ? make_headless_backend() : make_sdl_backend(), run);
    if (!started) return fail(started.error(), 2);

    int status = 0;
    try {
        StartOptions start;
        start.form_override = options.form_override;
        const Result<void> ready = start_up(start);
        if (!ready) {
            status = fail(ready.error(), 1);
        } else {
            // Without sound the game plays on; the player is told once.
            if (const Result<void> sound = start_sound(settings.volume_level, settings.music_enabled != 0); !sound) {
                std::fprintf(stderr, "tuvak: %s\n", sound.error().c_str());
            }
            run_main_menu();
        }
    } catch (const ProgramEnd& end) {
        status = end.message.empty() ? end.status : fail(end.message, end.status);
    }
    finish_run();
    if (options.summary) std::printf("%s\n", summary_line().c_str());
    return status;
}
