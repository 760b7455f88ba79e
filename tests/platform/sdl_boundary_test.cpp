// SPDX-License-Identifier: MIT
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Every source, header and test outside the `allowed` folders must leave out each of `names`.
void expect_only_folder_names(const std::vector<std::filesystem::path>& allowed, const std::vector<std::string>& names) {
    namespace fs = std::filesystem;
    const fs::path root = TUVAK_SOURCE_DIR;
    int files_seen = 0;
    for (const char* folder : {"src", "tests", "bench", "tools"}) {
        if (!fs::exists(root / folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const fs::path& path = entry.path();
            const std::string ext = path.extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            if (std::find_if(allowed.begin(), allowed.end(), [&](const fs::path& own) {
                    return path.parent_path() == root / own;
                }) != allowed.end()) {
                continue;
            }
            ++files_seen;
            std::ifstream in(path);
            const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            for (const std::string& name : names) {
                EXPECT_EQ(text.find(name), std::string::npos) << path << " names " << name;
            }
        }
    }
    EXPECT_GT(files_seen, 10) << "the source tree was not found";
}

// SDL stays inside its back end and that back end's own tests: nothing else names it.
TEST(SdlBoundary, OnlyTheSdlBackEndNamesSdl) {
    // Split so this file does not match itself.
    expect_only_folder_names({"src/platform/sdl", "tests/sdl"}, {std::string("SDL") + "_", std::string("<") + "SDL"});
}

// The browser's glue stays inside the web back end as SDL stays inside its own.
TEST(WebBoundary, OnlyTheWebBackEndNamesEmscripten) {
    expect_only_folder_names({"src/platform/web"}, {std::string("<emscripten") + "/", std::string("<emscripten") + ".h>",
                                                  std::string("EM_") + "JS", std::string("EM_") + "ASM"});
}

// Folders depend downward: each source folder includes headers only of the folders below it,
// the data builder only those of assets and platform, the server only the run's readers.
TEST(FolderBoundary, FoldersIncludeOnlyTheFoldersBelowThem) {
    namespace fs = std::filesystem;
    const fs::path root = TUVAK_SOURCE_DIR;
    struct Rule {
        const char* folder;
        std::vector<std::string> forbidden;
    };
    const Rule rules[] = {
        {"src/platform", {"assets/", "sound/", "stage/", "play/", "screens/", "shell/"}},
        {"src/assets", {"sound/", "stage/", "play/", "screens/", "shell/"}},
        {"src/sound", {"assets/", "stage/", "play/", "screens/", "shell/"}},
        {"src/stage", {"sound/", "play/", "screens/", "shell/"}},
        {"src/play", {"screens/", "shell/"}},
        {"src/screens", {"play/", "shell/"}},
        {"tools/builder", {"stage/", "play/", "screens/", "shell/"}},
        // The page's sound thread runs the mixer alone; the server reads runs, never plays.
        {"src/web_sound", {"assets/", "stage/", "play/", "screens/", "shell/"}},
        {"server", {"sound/", "stage/", "play/", "screens/"}},
    };
    for (const Rule& rule : rules) {
        int files_seen = 0;
        for (const auto& entry : fs::recursive_directory_iterator(root / rule.folder)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            ++files_seen;
            std::ifstream in(entry.path());
            for (std::string line; std::getline(in, line);) {
                if (!line.starts_with("#include \"")) continue;
                for (const std::string& folder : rule.forbidden) {
                    EXPECT_FALSE(line.starts_with("#include \"" + folder)) << entry.path() << ": " << line;
                }
            }
        }
        EXPECT_GT(files_seen, 0) << rule.folder;
    }
}

}  // namespace
