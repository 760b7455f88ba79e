// SPDX-License-Identifier: MIT
#include "shell/command_line.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/files.h"
#include "platform/input.h"
#include "platform/numbers.h"
#include "platform/program.h"
#include "platform/video.h"
#include "stage/play_records.h"
#include "stage/play_state.h"

namespace {

// Turns the argument list into a CommandLine and builds the texts the program prints about itself.
// parse_command_line makes one pass from left to right: flags set a field, options with a value
// fetch it through one shared lambda, and numbers go through parse_number for their range. The
// first bad value ends the pass with a failure, while unknown arguments are only collected.
// help_text starts from usage_text and adds the folders it is given; summary_line reads the live
// game state.
bool parse_number(const std::string& text, std::int64_t low, std::int64_t high, std::int64_t& out) {
    // An empty result covers text refused for its form or its range alike; out then keeps its old
    // value, so callers must test the return before using it.
    const std::optional<std::int64_t> number = parse_integer(text, low, high);
    if (number) out = *number;
    return number.has_value();
}

}  // namespace

const char* usage_text() {
    return "usage: tuvak [options]\n"
           "  --window           play in a window\n"
           "  --fullscreen       play full screen\n"
           "  --stage N          START GAME begins at stage N (1 to 6)\n"
           "  --scale N          open the window N times 320 x 240\n"
           "  --headless         no window: virtual display and clock, as fast as possible\n"
           "  --script FILE      take the keys from a key script\n"
           "  --frames N         end after N retraces\n"
           "  --summary          print frames, stage, lives and score on leaving\n"
           "  --record FILE      write this session as a key script to play back alone\n"
           "  --wav FILE         also write what the session plays as a 48 kHz WAV\n"
           "  --scores URL       send each game that ends with a name entry to this score service\n"
           "  --entries          print each name entered with its stage and score\n"
           "  --help, --version  print this text or the version\n"
           "Options taking a value also take it as --option=VALUE; other arguments are ignored.\n";
}

namespace {

// A folder as --help shows it: whole, or as given when it cannot be resolved; a name from the
// system or the environment, so made safe for the terminal.
std::string full_folder(const std::string& folder) {
    // The error_code overload reports failure through ec instead of throwing, and weakly_canonical
    // accepts a path whose last parts do not exist yet.
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::weakly_canonical(folder, ec);
    return printable_text(ec ? folder : full.string());
}

}  // namespace

// Joins the usage, the two folder lines and a fixed list. The folder lines depend on the choice
// passed in, so the caller must have settled the folders first.
std::string help_text(const FileFolderChoice& folders) {
    std::string text = usage_text();
    text += "files (names match in any letter case):\n";
    text += "  game data read from " + full_folder(folders.data) + "\n";
    // A reason, when there is one, takes the place of the save folder: the two lines are never
    // both printed.
    if (!folders.no_save_reason.empty()) {
        text += "  high scores, screenshots, window place: not saved (" + printable_text(folders.no_save_reason) + ")\n";
    } else {
        // The folders are compared as given, not as resolved. Run from the game folder, main
        // passes "." for both, and the line says "the game folder".
        text += "  high scores, screenshots, window place saved in " + full_folder(folders.save) + " (" +
                (folders.save == folders.data ? "the game folder" : "the player's folder") + "):\n";
    }
    text +=
        "    data/hs.DAT           the high-score table; data/hs.DAT.lock stays beside it, a damaged\n"
        "                          one is kept as data/hs.DAT.damaged (damaged2, ...)\n"
        "    data/window.txt       the window's last place and size\n"
        "    screenshotN.bmp       a screenshot for each press of S\n"
        "    shotFRAME.bmp         the picture at a key script's FRAME SHOT line\n"
        "    runs-waiting/         runs not yet taken by the score service, sent at the next start\n"
        "    runs-refused/         runs the score service refused, each with its reason beside it\n"
        "  read there, else from the game data:\n"
        "    scores.url            the score service, on its first line (as --scores)\n"
        "    controls.txt          more keys, and keys for a pad's or a joystick's buttons\n"
        "    gamecontrollerdb.txt  layouts of pads the game does not know\n"
        "environment:\n"
        "  XDG_DATA_HOME          the player's folder is $XDG_DATA_HOME/tuvak; when it is unset or\n"
        "  HOME                   not absolute, $HOME/.local/share/tuvak; with neither, nothing is saved\n"
        "  SSL_CERT_FILE          trusted certificates for an https score service; SSL_CERT_DIR a\n"
        "  SSL_CERT_DIR           folder of them; with neither, the system's (/etc/ssl/certs)\n"
        // The window library's own variables, spelt apart: only its back end names the library.
        "  SDL" "_GAMECONTROLLERCONFIG  more pad layouts, one a line\n"
        "  SDL" "_VIDEODRIVER, SDL" "_AUDIODRIVER  the display and sound drivers\n"
        "exit status:\n"
        "  0  the player quit, or the frame limit or a script's END was reached\n"
        "  1  a data file is missing or damaged, the screen cannot be opened, a --wav or --record\n"
        "     file cannot be written, or the score service cannot be used\n"
        "  2  a bad command line, key script, recording or score service address, or an output\n"
        "     file that would overwrite the game's own\n";
    return text;
}

// A repeated option overwrites the earlier one: "--stage 2 --stage 5" starts at stage 5. A failure
// returns at once, so the caller never gets a half-filled CommandLine.
Result<CommandLine> parse_command_line(const std::vector<std::string>& args) {
    CommandLine out;
    std::string error;
    // The value lambda below also advances i, so one turn of the loop may use up two arguments.
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A copy, because the part from '=' on is cut off below while args[i] must stay whole for
        // the ignored list.
        std::string arg = args[i];
        // "--stage=3" is "--stage 3".
        std::optional<std::string> given;
        // Only the first '=' splits, so "--script=a=b.keys" names the file a=b.keys. An argument
        // without the leading dashes, such as "x=1", is left whole.
        if (const std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            given = arg.substr(eq + 1);
            arg.resize(eq);
        }
        // Fetches the current option's value, from after its '=' or else from the next argument.
        // On false the reason is in error, which the caller returns as the failure.
        auto value = [&](std::string& into) {
            if (given) {
                into = *given;
                return true;
            }
            // The option is the last argument, so there is nothing after it to take; this test
            // also keeps the read below inside args.
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            // Moving i on here keeps the loop from reading the value again as an option of its
            // own.
            into = args[++i];
            // An empty name would read as "no file": it is a mistake, not a choice.
            if (into.empty()) {
                error = arg + " needs a file name, not an empty one";
                return false;
            }
            return true;
        };
        // Must name the same options as the branches below that call value. One left out would
        // still work as "--name VALUE", but its "--name=VALUE" form would end up in ignored.
        const bool takes_value = arg == "--script" || arg == "--record" || arg == "--wav" || arg == "--frames" ||
                                 arg == "--stage" || arg == "--scale" || arg == "--scores";
        // A flag given a value is not switched on: "--window=1" goes whole into ignored and
        // form_override stays -1.
        if (given && !takes_value) {
            out.ignored.push_back(args[i]);
            continue;
        }
        std::string text;
        std::int64_t number = 0;
        if (arg == "--help" || arg == "-h") {
            out.help = true;
        } else if (arg == "--version") {
            out.version = true;
        } else if (arg == "--window") {
            // This and --fullscreen write the same field, so the later of the two on the line
            // wins.
            out.form_override = 0;
        } else if (arg == "--fullscreen") {
            out.form_override = 1;
        } else if (arg == "--headless") {
            out.headless = true;
        } else if (arg == "--summary") {
            out.summary = true;
        } else if (arg == "--entries") {
            out.entries = true;
        } else if (arg == "--scores") {
            if (!value(out.scores_url)) return failure(error);
        } else if (arg == "--script") {
            if (!value(out.script_file)) return failure(error);
        } else if (arg == "--record") {
            if (!value(out.record_file)) return failure(error);
        } else if (arg == "--wav") {
            if (!value(out.wav_file)) return failure(error);
        } else if (arg == "--frames") {
            if (!value(text)) return failure(error);
            // The limit is 2 to the 40th, 1099511627776; INT64_C makes the shift 64 bits wide, as
            // 40 places would overflow a 32-bit int. Zero is refused because a frame_limit of 0
            // means no limit.
            if (!parse_number(text, 1, INT64_C(1) << 40, number)) {
                return failure("--frames takes a positive whole number, not '" + text + "'");
            }
            out.frame_limit = number;
        } else if (arg == "--stage") {
            if (!value(text)) return failure(error);
            // The range matches the six stages in the usage text; change both, and the message,
            // together.
            if (!parse_number(text, 1, 6, number)) {
                return failure("--stage takes a stage number from 1 to 6, not '" + text + "'");
            }
            out.start_stage = static_cast<int>(number);
        } else if (arg == "--scale") {
            if (!value(text)) return failure(error);
            // A scale of 0 is refused here, since 0 in window_scale stands for the automatic size.
            if (!parse_number(text, 1, 16, number)) {
                return failure("--scale takes a whole number from 1 to 16, not '" + text + "'");
            }
            out.window_scale = static_cast<int>(number);
        } else {
            // Reached by plain words and unknown options; an unknown "--name=VALUE" was already
            // put aside above with its value.
            out.ignored.push_back(arg);
        }
    }
    return out;
}

// Reads the counters as they stand at the call. main prints it after finish_run, so it tells where
// the session ended.
std::string summary_line() {
    return "frames=" + std::to_string(retrace_count()) + " stage=" + std::to_string(play.stage) +
           " lives=" + std::to_string(play.lives) + " score=" + std::to_string(play.score);
}
