// SPDX-License-Identifier: MIT
// The program's entry: options, the back end, start-up, and the main menu until the end.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/high_score_file.h"
#include "assets/settings.h"
#include "platform/platform.h"
#include "platform/runtime.h"
#include "platform/window_backend.h"
#include "shell/command_line.h"
#include "shell/main_menu.h"
#include "shell/run_record.h"
#include "shell/score_sender.h"
#include "shell/startup.h"
#include "sound/sound.h"
#include "stage/play_state.h"

namespace {

int fail(const std::string& message, int status) {
    std::fprintf(stderr, "tuvak: %s\n", message.c_str());
    return status;
}

// Run from the game folder itself, names stay relative as they always were.
FileFolderChoice folders_as_named(FileFolderChoice chosen) {
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    if (!ec && chosen.data == chosen.save && std::filesystem::equivalent(chosen.data, here, ec)) return {".", "."};
    return chosen;
}

// With a score service, keeps the session's keys and sends each game that ends with a name.
Result<void> start_sending_runs(const std::string& url) {
    const Result<std::string> digest = digest_data_folder(data_folder());
    if (!digest) return failure(digest.error());
    SessionStart start;
    start.stage = start_stage;
    start.has_table = true;
    start.table = load_high_scores();  // a recording played back gives the table it holds
    const RunHead head{TUVAK_VERSION, digest.value(), settings.no_sleep_flag != 0 ? 1 : 0};
    start_run_record(start, head);
    return start_score_sender(url, save_folder());
}

}  // namespace

int main(int argc, char** argv) {
    const Result<CommandLine> parsed = parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed) {
        std::fprintf(stderr, "tuvak: %s\n%s", parsed.error().c_str(), usage_text());
        return 2;
    }
    const CommandLine& options = parsed.value();
    const FileFolderChoice folders = folders_as_named(choose_file_folders(argv[0]));
    set_file_folders(folders.data, folders.save);
    if (options.help) {
        std::fputs(usage_text(), stdout);
        std::printf("files:\n  game data read from                             %s\n"
                    "  high scores, screenshots, window place saved in %s\n",
                    std::filesystem::weakly_canonical(folders.data).string().c_str(),
                    std::filesystem::weakly_canonical(folders.save).string().c_str());
        return 0;
    }
    if (options.version) {
        std::printf("tuvak %s\n", TUVAK_VERSION);
        return 0;
    }
    start_stage = options.start_stage;

    RunOptions run;
    // A name on the command line is the player's, taken from the working folder like the
    // recording's, not looked up in the game's folders.
    if (!options.script_file.empty()) {
        std::error_code ec;
        run.script_file = std::filesystem::absolute(options.script_file, ec).string();
        if (ec) run.script_file = options.script_file;
    }
    run.frame_limit = options.frame_limit;
    run.record_file = options.record_file;
    run.wav_file = options.wav_file;
    if (!run.record_file.empty()) {
        // A recording names what the session starts from, so it plays back anywhere.
        run.session.stage = start_stage;
        run.session.has_table = true;
        try {
            run.session.table = load_high_scores();
        } catch (const ProgramEnd& end) {
            return fail(end.message, 1);
        }
    }
    if (!options.ignored.empty()) {
        std::string list;
        for (const std::string& arg : options.ignored) list += " " + arg;
        std::fprintf(stderr, "tuvak: ignoring arguments it does not know:%s\n", list.c_str());
    }
    WindowOptions window;
    // The window is named after the program file, as the player named it.
    window.title = std::filesystem::path(argv[0]).stem().string();
    if (window.title.empty()) window.title = "tuvak";
    window.scale = options.window_scale;
    const Result<void> started =
        start_run(options.headless ? make_headless_backend() : make_window_backend(window), run);
    if (!started) return fail(started.error(), 2);
    const SessionStart& recorded = script_session();
    if (const Result<void> same_game = check_run_head(script_run_head(), data_folder()); !same_game) {
        finish_run();
        return fail(same_game.error(), 2);
    }
    const Result<std::string> service = choose_score_service(options.scores_url, folders.save);
    if (!service) {
        finish_run();
        return fail(service.error(), 2);
    }
    if (recorded.stage != 0) start_stage = recorded.stage;
    if (recorded.has_table) {
        // A recording plays back the same anywhere and leaves the player's own table alone.
        high_scores_in_memory = {true, recorded.table};
        std::fprintf(stderr,
                     "tuvak: playing back %s from stage %d with the high-score table it holds, kept in memory: "
                     "%s is neither read nor saved\n",
                     options.script_file.c_str(), static_cast<int>(start_stage), high_score_file);
    } else {
        // The player's own table starts as the shipped one.
        // A save folder that cannot be written still lets the player play: the save says why.
        if (const Result<void> copied = copy_to_save_folder(high_score_file); !copied) {
            std::fprintf(stderr, "tuvak: %s\n", copied.error().c_str());
        }
    }

    int status = 0;
    try {
        StartOptions start;
        start.form_override = options.form_override;
        start.timing_override = script_run_head().timing;
        const Result<void> ready = start_up(start);
        Result<void> sending;
        if (ready && !service.value().empty()) sending = start_sending_runs(service.value());
        if (!ready) {
            status = fail(ready.error(), 1);
        } else if (!sending) {
            status = fail(sending.error(), 1);
        } else {
            const bool print_entries = options.entries;
            set_game_entry_handler([print_entries](const GameResult& result) {
                if (print_entries) std::printf("%s\n", entry_line(result).c_str());
                if (is_run_record_on()) send_run(finish_run_record(result));
            });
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
    stop_score_sender();
    if (!run_warning().empty()) std::fprintf(stderr, "tuvak: warning: %s\n", run_warning().c_str());
    if (options.summary) std::printf("%s\n", summary_line().c_str());
    return status;
}
