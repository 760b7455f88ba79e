// SPDX-License-Identifier: MIT
#include <filesystem>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(ScopedWorkDir, WorksInAFreshFolderAndLeavesNothingBehind) {
    const fs::path before = fs::current_path();
    fs::path inside;
    {
        ScopedWorkDir dir;
        // The path is saved while the folder is current, so its removal can be checked once the
        // destructor has run.
        inside = fs::current_path();
        EXPECT_NE(inside, before);
        EXPECT_TRUE(fs::is_empty(inside));
        write_file("a/b.txt", "x");
        EXPECT_EQ(read_file("a/b.txt"), "x");
    }
    EXPECT_EQ(fs::current_path(), before);
    EXPECT_FALSE(fs::exists(inside));
}

TEST(ScopedWorkDir, CopiesTheBuiltGameFolder) {
    ScopedWorkDir dir(WithGameData::yes);
    int entries = 0;
    // The walk covers the built folder, not the copy, so a missing entry fails but an extra one in
    // the copy goes unnoticed.
    for (const auto& entry : fs::recursive_directory_iterator(TUVAK_GAME_DIR)) {
        ++entries;
        EXPECT_TRUE(fs::exists(fs::relative(entry.path(), TUVAK_GAME_DIR))) << entry.path();
    }
    // An empty source folder would otherwise pass without checking anything.
    EXPECT_GT(entries, 0);
}

}  // namespace
