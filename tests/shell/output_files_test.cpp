// SPDX-License-Identifier: MIT
// --wav and --record against the game's files, by identity: hard links, linked folders, other
// letter cases, the program itself, and names no pattern should choke on.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/output_files.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Builds a small game folder with links leading into it and asks check_output_files which output
// paths it takes. SetUp writes the files and links and fills folders; check packs up to three
// paths into a CommandLine and returns the verdict. One test goes through single --wav paths, the
// other compares the recording, the key script and the wave file with each other. Refusals are
// told apart by a piece of their error text.
struct OutputCase {
    const char* label;
    std::string wav;  // relative to the scratch folder unless absolute
    bool allowed;
};

class OutputFiles : public ::testing::Test {
protected:
    void SetUp() override {
        write_file("game/data/hs.DAT", "table");
        write_file("game/Graphic/MAIN.spr", "sprites");
        write_file("game/old.wav", "an earlier output");
        write_file("game/runs-waiting/1.keys", "a run");
        write_file("elsewhere/keys.txt", "0 UP\n");
        fs::create_hard_link("game/data/hs.DAT", "elsewhere/table_link");
        // The target is made absolute because a relative one would be looked up from elsewhere/,
        // where the link lies, and not from the scratch folder.
        fs::create_directory_symlink(fs::absolute("game/data"), "elsewhere/data_link");
        // This target is read from the link's own folder, game/Graphic, so it leads to
        // game/data/hs.DAT although the link is named like a wave file.
        fs::create_symlink("../data/hs.DAT", "game/Graphic/table_link.wav");
        folders.data = fs::absolute("game").string();
        folders.save = folders.data;
    }

    Result<void> check(const std::string& wav, const std::string& record = {}, const std::string& script = {}) {
        CommandLine options;
        options.wav_file = wav;
        options.record_file = record;
        options.script_file = script;
        return check_output_files(options, folders, program);
    }

    ScopedWorkDir dir;
    FileFolderChoice folders;
    // On Linux this link names the running test binary, so the program case has an existing
    // absolute path outside the made-up game folder.
    std::string program = fs::read_symlink("/proc/self/exe").string();
};

TEST_F(OutputFiles, RefusesTheGamesFilesHoweverNamed) {
    const std::vector<OutputCase> cases = {
        {"the table", "game/data/hs.DAT", false},
        {"another letter case", "game/DATA/hs.dat", false},
        {"a new file in another case", "game/graphic/main.SPR", false},
        {"a hard link elsewhere", "elsewhere/table_link", false},
        {"a link named as an output", "game/Graphic/table_link.wav", false},
        {"through a linked folder", "elsewhere/data_link/hs.DAT", false},
        {"a table not written yet, linked folder", "elsewhere/data_link/window.txt", false},
        {"a waiting run", "game/runs-waiting/1.keys", false},
        {"a refused run to be", "game/runs-refused/2.keys", false},
        {"a screenshot to be", "game/shot00012.bmp", false},
        {"the program", program, false},
        {"a new output beside the game", "game/mine.wav", true},
        {"an earlier output", "game/old.wav", true},
        {"a file elsewhere", "elsewhere/new.wav", true},
        {"a long name in the game folder", "game/" + std::string(40'000, 'a'), true},
        {"a long name of many parts", "game/" + [] {
             std::string parts;
             // The whole name is 5 + 5000 * 3 + 5 = 15,010 characters, far over Linux's 4096 for a
             // path, so file system calls on it fail and the check must still answer.
             for (int i = 0; i < 5000; ++i) parts += "ab/";
             return parts + "x.wav";
         }(),
         true},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.label);
        const Result<void> result = check(c.wav);
        EXPECT_EQ(static_cast<bool>(result), c.allowed) << (result ? std::string("allowed") : result.error());
        if (!result) {
            // Without the text a refusal for some other reason would pass as well.
            EXPECT_NE(result.error().find("would overwrite"), std::string::npos) << result.error();
        }
    }
}

TEST_F(OutputFiles, RefusesTheScriptAndEachOtherByIdentity) {
    // The two names share nothing but the file behind them, so comparing paths as text would not
    // find the clash.
    fs::create_hard_link("elsewhere/keys.txt", "elsewhere/keys_link");
    const Result<void> onto_script = check({}, "elsewhere/keys_link", "elsewhere/keys.txt");
    ASSERT_FALSE(onto_script);
    EXPECT_NE(onto_script.error().find("key script"), std::string::npos) << onto_script.error();
    // Neither output exists yet, so there is no file to compare; the two spellings have to be
    // brought to one path first.
    EXPECT_FALSE(check("elsewhere/new.out", "elsewhere/../elsewhere/new.out"));
    EXPECT_TRUE(check("elsewhere/a.wav", "elsewhere/a.keys", "elsewhere/keys.txt"));
}

}  // namespace
