#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace {

// SDL stays inside its back end: no other source, header or test names it.
TEST(SdlBoundary, OnlyTheSdlBackEndNamesSdl) {
    namespace fs = std::filesystem;
    const fs::path root = TUVAK_SOURCE_DIR;
    const fs::path allowed = root / "src" / "platform" / "sdl";
    int files_seen = 0;
    for (const char* folder : {"src", "tests", "bench", "tools"}) {
        if (!fs::exists(root / folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const fs::path& path = entry.path();
            const std::string ext = path.extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            if (path.parent_path() == allowed) continue;
            ++files_seen;
            std::ifstream in(path);
            const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            // Split so this file does not match itself.
            for (const std::string& name : {std::string("SDL") + "_", std::string("<") + "SDL"}) {
                EXPECT_EQ(text.find(name), std::string::npos) << path << " names " << name;
            }
        }
    }
    EXPECT_GT(files_seen, 10) << "the source tree was not found";
}

}  // namespace
