// SPDX-License-Identifier: MIT
// Checks of the built art, for developers and the tests; not part of the game:
//   tuvak_artcheck contrast [GAME_DIR]        the readability table of every stage
//   tuvak_artcheck depth [GAME_DIR]           lightness and contrast of every background layer
//   tuvak_artcheck review OUT_DIR [GAME_DIR]  review sheets: world1.png ... world3.png
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "depth.h"
#include "platform/input.h"
#include "platform/program.h"
#include "readability.h"
#include "review_sheet.h"

namespace fs = std::filesystem;

// Picks one of three modes from the command line, moves into the game folder and prints what the
// measuring or sheet-writing functions return. They read stage data relative to the working
// directory, so the change of folder comes before the first call. The exit status carries the
// outcome: 0 when done, 1 when a figure falls below a contrast floor or a standard exception is
// caught, 2 for wrong arguments, while a ProgramEnd passes on its own status.
int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const bool contrast = args.size() >= 1 && args.size() <= 2 && args[0] == "contrast";
    const bool depth = args.size() >= 1 && args.size() <= 2 && args[0] == "depth";
    const bool review = args.size() >= 2 && args.size() <= 3 && args[0] == "review";
    if (!contrast && !depth && !review) {
        std::fprintf(stderr, "usage: %s contrast [GAME_DIR]\n       %s depth [GAME_DIR]\n       %s review OUT_DIR [GAME_DIR]\n",
                     argv[0], argv[0], argv[0]);
        return 2;
    }
    try {
        // OUT_DIR comes before the optional folder, so GAME_DIR is args[2] for review and args[1]
        // otherwise; when it is left out, TUVAK_GAME_DIR serves.
        const std::size_t game_arg = review ? 2 : 1;
        const fs::path game_dir = args.size() > game_arg ? fs::path(std::string(args[game_arg])) : fs::path(TUVAK_GAME_DIR);
        if (contrast) {
            fs::current_path(game_dir);
            std::vector<std::vector<FigureContrast>> stages;
            bool low = false;
            for (int stage = 1; stage <= 6; ++stage) {
                stages.push_back(measure_stage_contrast(stage));
                // One figure under either floor fails the run, but the loop goes on so that the
                // table still covers all six stages.
                for (const FigureContrast& f : stages.back()) low = low || f.outline < outline_floor || f.body < body_floor;
            }
            std::fputs(contrast_table(stages).c_str(), stdout);
            return low ? 1 : 0;
        }
        if (depth) {
            fs::current_path(game_dir);
            std::vector<std::vector<LayerDepth>> stages;
            for (int stage = 1; stage <= 6; ++stage) stages.push_back(measure_stage_depth(stage));
            std::fputs(depth_table(stages).c_str(), stdout);
            return 0;
        }
        // A relative OUT_DIR has to be made absolute before the working directory moves, or it
        // would be taken as a path below the game folder.
        const fs::path out_dir = fs::absolute(std::string(args[1]));
        fs::create_directories(out_dir);
        fs::current_path(game_dir);
        for (const std::string& written : write_review_sheets(out_dir)) std::printf("%s\n", written.c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    } catch (const ProgramEnd& end) {
        return end.status;
    }
}
