// SPDX-License-Identifier: MIT
// The program's entry: options, the back end, start-up, and the main menu until the end.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/high_score_file.h"
#include "assets/loaded_records.h"
#include "assets/settings.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/program.h"
#include "platform/runtime.h"
#include "platform/window_backend.h"
#include "shell/command_line.h"
#include "shell/main_menu.h"
#include "shell/output_files.h"
#include "shell/run_head.h"
#include "shell/run_record.h"
#include "shell/score_sender.h"
#include "shell/startup.h"
#include "sound/sound.h"
#include "stage/play_state.h"

namespace {

int fail(const std::string& message, int status) {
    report_problem(message);
    return status;
}

// Run from the game folder itself, names stay relative as they always were.
FileFolderChoice folders_as_named(FileFolderChoice chosen) {
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    if (!ec && chosen.data == chosen.save && chosen.no_save_reason.empty() &&
        std::filesystem::equivalent(chosen.data, here, ec)) {
        chosen.data = chosen.save = ".";
    }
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
    start_score_sender(url, save_folder());
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const Result<CommandLine> parsed = parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed) {
        std::fprintf(stderr, "tuvak: %s\n%s", printable_text(parsed.error()).c_str(), usage_text());
        return 2;
    }
    const CommandLine& options = parsed.value();
    const FileFolderChoice chosen = choose_file_folders(argv[0]);
    const FileFolderChoice folders = folders_as_named(chosen);
    set_file_folders(folders.data, folders.save, folders.no_save_reason);
    if (options.help) {
        std::fputs(help_text(folders).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("tuvak %s\n", TUVAK_VERSION);
        return 0;
    }
    start_stage = options.start_stage;
    // Checked against the folders as found, before any output file is opened.
    if (const Result<void> allowed = check_output_files(options, chosen); !allowed) {
        return fail(allowed.error(), 2);
    }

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
    SessionStart session;
    if (!run.record_file.empty()) {
        // A recording names what the session starts from, so it plays back anywhere.
        session.stage = start_stage;
        session.has_table = true;
        try {
            session.table = load_high_scores();
        } catch (const ProgramEnd& end) {
            return fail(end.message, 1);
        }
    }
    RecordingHead script_head;
    KeyScript game_script;
    run.read_head = [&session, &script_head, &game_script](const KeyScript& script) -> Result<std::string> {
        Result<RecordingHead> read = read_recording_head(script);
        if (!read) return failure(read.error());
        script_head = std::move(read).value();
        // A run that holds one game of a session starts that game itself, from its GAME line.
        if (script_head.game.named) game_script = script;
        // A script played while recording passes on what it starts from.
        const SessionStart& named = script_head.session;
        if (named.stage != 0) session.stage = named.stage;
        if (named.has_table) {
            session.has_table = true;
            session.table = named.table;
        }
        return format_session_start(session);
    };
    if (!options.ignored.empty()) {
        std::string list;
        for (const std::string& arg : options.ignored) list += " " + arg;
        report_problem("ignoring arguments it does not know:" + list);
    }
    WindowOptions window;
    // The window is named after the program file, as the player named it.
    window.title = std::filesystem::path(argv[0]).stem().string();
    if (window.title.empty()) window.title = "tuvak";
    window.scale = options.window_scale;
    const Result<void> started =
        start_run(options.headless ? make_headless_backend() : make_window_backend(window), run);
    if (!started) return fail(started.error(), 2);
    const SessionStart& recorded = script_head.session;
    if (const Result<void> same_game = check_run_head(script_head.run, data_folder()); !same_game) {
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
        report_problem("playing back " + options.script_file + " from stage " + std::to_string(start_stage) +
                       " with the high-score table it holds, kept in memory: " + high_score_file +
                       " is neither read nor saved");
    } else {
        // The player's own table starts as the shipped one.
        // A save folder that cannot be written still lets the player play: the save says why.
        if (const Result<void> copied = copy_to_save_folder(high_score_file, high_score_lines); !copied) {
            report_problem(copied.error());
        }
    }

    int status = 0;
    try {
        StartOptions start;
        start.form_override = options.form_override;
        start.timing_override = script_head.run.timing;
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
                if (print_entries) {
                    std::printf("%s\n%s\n", played_game_line(played_game()).c_str(), entry_line(result).c_str());
                }
                if (is_run_record_on()) send_run(finish_run_record(result));
            });
            // Without sound the game plays on; the player is told once.
            if (const Result<void> sound = start_sound(settings.volume_level, settings.music_enabled != 0); !sound) {
                report_problem(sound.error());
            }
            if (script_head.game.named) play_recorded_game(script_head.game, game_script);
            run_main_menu();
        }
    } catch (const ProgramEnd& end) {
        status = end.message.empty() ? end.status : fail(end.message, end.status);
    }
    finish_run();
    stop_score_sender();
    if (!run_warning().empty()) report_problem("warning: " + run_warning());
    if (options.summary) std::printf("%s\n", summary_line().c_str());
    return status;
}
