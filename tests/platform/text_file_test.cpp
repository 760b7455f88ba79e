// SPDX-License-Identifier: MIT
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/input.h"
#include "platform/program.h"
#include "support/test_support.h"

namespace {

class TextFileTest : public PlatformTest {
protected:
    ScopedWorkDir dir;
};

std::vector<std::int32_t> int_fields(const std::string& bytes, int count) {
    write_file("f.txt", bytes);
    TextReader file = open_text_read("f.txt");
    std::vector<std::int32_t> out;
    for (int i = 0; i < count; ++i) out.push_back(read_int_field(file));
    return out;
}

std::vector<std::string> text_fields(const std::string& bytes, int count) {
    write_file("f.txt", bytes);
    TextReader file = open_text_read("f.txt");
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(read_text_field(file));
    return out;
}

Result<void> save_lines(const std::string& name, const std::string& line) {
    TextWriter file = open_text_write(name);
    write_text_line(file, line);
    return close_text_write(file);
}

TEST_F(TextFileTest, IntFields) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::int32_t> fields;
    };
    const Case cases[] = {
        {"commas, line ends, junk after digits", " 7, -3\r\n12abc\n", {7, -3, 12, 0}},
        {"decimal point", "1.9,+4", {1, 4, 0}},
        {"empty fields", "1,,2", {1, 0, 2}},
        {"a blank ends a field", "1 2\t3", {1, 2, 3}},
        {"lone carriage return and line feed", "5\r6\n7\r\n8", {5, 6, 7, 8}},
        {"quotes dropped, commas inside kept", "\"12\",\"3,4\"", {12, 3, 0}},
        {"later quote is ordinary", "4\"5,6", {4, 6, 0}},
        {"limit of 11 characters", "123456789012345", {2147483647, 2345, 0}},
        {"a full field leaves its comma to the next", "-2147483648,2147483647", {-2147483647 - 1, 0, 2147483647}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(int_fields(c.bytes, static_cast<int>(c.fields.size())), c.fields);
    }
}

TEST_F(TextFileTest, TextFields) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"quoted comma and blanks", "\"A, B\" ,next\r\n", {"A, B", "next", ""}},
        {"inner and trailing blanks kept", "AB CD ,x", {"AB CD ", "x"}},
        {"quote then line end pair", "\"q\"  \r\nr", {"q", "r"}},
        {"later quote is ordinary", "ab\"c,d", {"ab\"c", "d"}},
        {"leading blanks and empty lines skipped", "  \r\n\n\t x", {"x", ""}},
        {"line end inside quotes ends the field", "\"a\nb\"", {"a", "b\""}},
        {"limit of 1024 characters", std::string(1030, 'a') + ",b",
         {std::string(1024, 'a'), "aaaaaa", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_fields(c.bytes, static_cast<int>(c.fields.size())), c.fields);
    }
}

TEST_F(TextFileTest, MissingFileReadsAsEmptyFields) {
    TextReader file = open_text_read("nothing.dat");
    EXPECT_EQ(read_int_field(file), 0);
    EXPECT_EQ(read_text_field(file), "");
}

TEST_F(TextFileTest, NamesMatchWithoutRegardToCase) {
    write_file("Data/Level1map.DAT", "x");
    struct Case {
        const char* asked;
        const char* resolved;
    };
    const Case cases[] = {
        {"data/level1map.dat", "Data/Level1map.DAT"},
        {"DATA/LEVEL1MAP.DAT", "Data/Level1map.DAT"},
        {"data/hs.DAT", "Data/hs.DAT"},        // new file in the existing folder
        {"new/Sub/x.txt", "new/Sub/x.txt"},    // nothing matches: spelling kept
        {"./data//level1map.dat", "./Data/Level1map.DAT"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolve_path(c.asked), c.resolved) << c.asked;
    TextReader file = open_text_read("DATA/level1MAP.dat");
    EXPECT_EQ(read_text_field(file), "x");
}

TEST_F(TextFileTest, WriteEndsLinesWithCrLfAndReplacesTheFile) {
    write_file("Data/hs.DAT", "old contents");
    TextWriter file = open_text_write("data/hs.dat");
    write_text_line(file, "first");
    write_text_line(file, "");
    ASSERT_TRUE(close_text_write(file).ok());
    EXPECT_EQ(read_file("Data/hs.DAT"), "first\r\n\r\n");
    EXPECT_FALSE(std::filesystem::exists("data"));
    EXPECT_EQ(others_in("Data", {"hs.DAT", "Level1map.DAT"}), std::vector<std::string>{});
}

TEST_F(TextFileTest, SaveFollowsALinkToItsTargetAndKeepsTheMode) {
    write_file("store/real.DAT", "old\r\n");
    std::filesystem::permissions("store/real.DAT", std::filesystem::perms(0640));
    std::filesystem::create_directory("data");
    std::filesystem::create_symlink("../store/real.DAT", "data/hs.DAT");
    ASSERT_TRUE(save_lines("data/hs.DAT", "new").ok());
    EXPECT_TRUE(std::filesystem::is_symlink("data/hs.DAT"));
    EXPECT_EQ(read_file("store/real.DAT"), "new\r\n");
    EXPECT_EQ(std::filesystem::status("store/real.DAT").permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(others_in("data", {"hs.DAT"}), std::vector<std::string>{});
    EXPECT_EQ(others_in("store", {"real.DAT"}), std::vector<std::string>{});
}

TEST_F(TextFileTest, StaleTemporaryFilesNeverBlockASave) {
    write_file("data/hs.DAT", "old");
    std::filesystem::create_directory("data/hs.DAT.tmp");
    write_file("data/hs.DAT.AAAAAA", "left by a killed save");
    ASSERT_TRUE(save_lines("data/hs.DAT", "new").ok());
    EXPECT_EQ(read_file("data/hs.DAT"), "new\r\n");
}

// Permission bits do not stop root, so a file the player made read-only is refused by its mode.
TEST_F(TextFileTest, SavesThatCannotBeMadeFailAndKeepTheOldFileAsItIs) {
    write_file("data/hs.DAT", "old contents");
    std::filesystem::permissions("data/hs.DAT", std::filesystem::perms(0444));
    const Result<void> read_only = save_lines("data/hs.DAT", "new");
    EXPECT_NE(read_only.error().find("data/hs.DAT: the file is read-only"), std::string::npos) << read_only.error();
    EXPECT_EQ(read_file("data/hs.DAT"), "old contents");
    EXPECT_EQ(std::filesystem::status("data/hs.DAT").permissions(), std::filesystem::perms(0444));

    const Result<void> nowhere = save_lines("no/such/folder/hs.DAT", "new");
    EXPECT_NE(nowhere.error().find("no/such/folder: cannot write in the folder"), std::string::npos) << nowhere.error();
}

// Runs body in a child process and gives its exit status.
int in_child(const std::function<void()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A full disk: the child may write no more than 8 bytes into any file.
TEST_F(TextFileTest, ADiskTooFullForTheNewFileKeepsTheOldOne) {
    write_file("data/hs.DAT", "old");
    const int status = in_child([] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{8, 8};
        ::setrlimit(RLIMIT_FSIZE, &small);
        const Result<void> saved = save_lines("data/hs.DAT", "a new table longer than eight bytes");
        ::_exit(!saved && saved.error().find("data/hs.DAT: cannot write the file") != std::string::npos ? 0 : 1);
    });
    EXPECT_EQ(status, 0) << "the save did not fail with a message naming the file";
    EXPECT_EQ(read_file("data/hs.DAT"), "old");
    EXPECT_EQ(others_in("data", {"hs.DAT"}), std::vector<std::string>{});
}

// Killed after each step of a save, the file is the old table or the new one, and the next
// save goes through.
TEST_F(TextFileTest, ASaveKilledAtAnyStepLeavesTheOldOrTheNewFileAndBlocksNoSave) {
    for (int step = 1; step <= 5; ++step) {
        SCOPED_TRACE("killed after step " + std::to_string(step));
        write_file("data/hs.DAT", "old\r\n");
        static int kill_after = 0;
        kill_after = step;
        const int status = in_child([] {
            set_save_step_hook([](int done) {
                if (done == kill_after) ::raise(SIGKILL);
            });
            (void)save_lines("data/hs.DAT", "new");
        });
        EXPECT_EQ(status, 128 + SIGKILL);
        EXPECT_EQ(read_file("data/hs.DAT"), step >= 4 ? "new\r\n" : "old\r\n");
        ASSERT_TRUE(save_lines("data/hs.DAT", "newer").ok());
        EXPECT_EQ(read_file("data/hs.DAT"), "newer\r\n");
        for (const std::string& left : others_in("data", {"hs.DAT"})) std::filesystem::remove("data/" + left);
    }
}

TEST_F(TextFileTest, ReadingFailsNamingTheFileAndWhatIsWrong) {
    std::filesystem::create_directory("folder.dat");
    write_file("big.dat", std::string(101, 'x'));
    ASSERT_EQ(::mkfifo("pipe.dat", 0644), 0);
    const std::pair<const char*, const char*> cases[] = {
        {"missing.dat", "missing.dat: cannot find the file"},
        {"folder.dat", "folder.dat: is a folder, expected a file"},
        {"big.dat", "big.dat: is bigger than 100 bytes, the most accepted"},
        {"/dev/zero", "/dev/zero: is not a plain file, expected a file"},
        {"/dev/null", "/dev/null: is not a plain file, expected a file"},
        {"pipe.dat", "pipe.dat: is not a plain file, expected a file"},  // never waits for a writer
    };
    for (const auto& [name, says] : cases) EXPECT_EQ(read_file_bytes(name, IfMissing::fail, 100).error(), says);
    EXPECT_EQ(read_file_bytes("missing.dat", IfMissing::read_empty).value(), std::vector<std::uint8_t>{});
    // A text file that is there but cannot be read ends the program instead of reading as empty.
    EXPECT_EQ(run_until_end([] { (void)open_text_read("folder.dat"); }), 1);
}

// A file of the player's folder that shadows the shipped one is named with its folder.
TEST_F(TextFileTest, AFileReadFromThePlayersFolderIsNamedWithIt) {
    std::filesystem::create_directories("user/data/hs.DAT");
    write_file("game/data/hs.DAT", "shipped\r\n");
    set_file_folders("game", "user");
    EXPECT_EQ(read_file_bytes("data/hs.DAT").error(), "user/data/hs.DAT: is a folder, expected a file");
    set_file_folders(".", ".");
}

// While another game holds the save lock, a save waits for it and gives up with kind busy;
// once it is let go, the lock is had at once. The lock is a file of its own beside the table,
// open for writing as NFS needs, and only it stays behind.
TEST_F(TextFileTest, TheSaveLockKeepsOutAnotherGameUntilItIsLetGo) {
    write_file("data/hs.DAT", "table\r\n");
    int ready[2];
    int go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        const Result<SaveLock> held = lock_for_update("data/hs.DAT");
        char byte = held ? 1 : 0;
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(go[0], &byte, 1);
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1) << "the other game could not lock";
    const Result<SaveLock> waited = lock_for_update("data/hs.DAT", 50);
    EXPECT_EQ(waited.kind(), FailureKind::busy) << waited.error();
    (void)!::write(go[1], &byte, 1);
    ::waitpid(holder, nullptr, 0);
    EXPECT_TRUE(lock_for_update("data/hs.DAT", 0).ok());
    EXPECT_EQ(others_in("data", {"hs.DAT"}), std::vector<std::string>{"hs.DAT.lock"});
    for (const int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
}

// A game killed while saving leaves its temporary table; the next game to take the lock
// removes it, and only it: files that merely look alike stay.
TEST_F(TextFileTest, TakingTheSaveLockRemovesADeadGamesTemporaryTable) {
    write_file("data/hs.DAT", "table\r\n");
    for (const char* name : {"data/hs.DAT.a1B2c3", "data/hs.DAT.notes", "data/hs.DAT.a1B2c3d", "data/other.a1B2c3"}) {
        write_file(name, "x");
    }
    std::filesystem::create_directory("data/hs.DAT.Z9y8X7");
    ASSERT_TRUE(lock_for_update("data/hs.DAT", 0).ok());
    std::vector<std::string> left = others_in("data", {"hs.DAT", "hs.DAT.lock"});
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"hs.DAT.Z9y8X7", "hs.DAT.a1B2c3d", "hs.DAT.notes", "other.a1B2c3"}));
}

// Two locks taken in one process keep each other out as two games do, and a lock file that
// cannot be made falls back to locking the folder.
TEST_F(TextFileTest, TheSaveLockHoldsWithinOneProcessAndWithoutALockFile) {
    write_file("data/hs.DAT", "table\r\n");
    {
        const Result<SaveLock> first = lock_for_update("data/hs.DAT", 0);
        ASSERT_TRUE(first.ok()) << first.error();
        EXPECT_EQ(lock_for_update("data/hs.DAT", 0).kind(), FailureKind::busy);
    }
    EXPECT_TRUE(lock_for_update("data/hs.DAT", 0).ok());
    // A folder where the lock file would be stands for one that cannot be made (root writes
    // in a read-only folder).
    std::filesystem::remove("data/hs.DAT.lock");
    std::filesystem::create_directory("data/hs.DAT.lock");
    const Result<SaveLock> on_folder = lock_for_update("data/hs.DAT", 0);
    ASSERT_TRUE(on_folder.ok()) << on_folder.error();
    EXPECT_EQ(lock_for_update("data/hs.DAT", 0).kind(), FailureKind::busy);
}

// Failures say what kind they are, so the player's notice does not hang on their wording.
TEST_F(TextFileTest, SaveFailuresCarryTheirKind) {
    write_file("data/hs.DAT", "old");
    std::filesystem::permissions("data/hs.DAT", std::filesystem::perms(0444));
    EXPECT_EQ(save_lines("data/hs.DAT", "new").kind(), FailureKind::read_only);
    EXPECT_EQ(save_lines("no/such/folder/hs.DAT", "new").kind(), FailureKind::folder);
    std::filesystem::create_directory("dir.dat");
    EXPECT_EQ(save_lines("dir.dat", "new").kind(), FailureKind::not_a_file);
    set_file_folders(".", ".", "no folder to save in: HOME is not set");
    const Result<void> nowhere = save_lines("data/other.DAT", "new");
    EXPECT_EQ(nowhere.kind(), FailureKind::no_save_folder);
    EXPECT_EQ(nowhere.error(), "no folder to save in: HOME is not set");
    EXPECT_FALSE(std::filesystem::exists("data/other.DAT"));
    set_file_folders(".", ".");
}

TEST(PrintableText, ControlBytesAndBrokenUtf8ShowAsEscapes) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain text 123", "plain text 123"},
        {"bell\a esc\x1b[2J tab\t", "bell\\x07 esc\\x1B[2J tab\\x09"},
        {"\xEF\xBB\xBF" "10 UP", "<BOM>10 UP"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},  // UTF-8 letters stay
        {"c1 \xC2\x9B", "c1 \\xC2\\x9B"},                     // a C1 control (CSI) does not
        {"cut \xE2\x82", "cut \\xE2\\x82"},
        {"overlong \xC0\xAF \xE0\x80\xAF", "overlong \\xC0\\xAF \\xE0\\x80\\xAF"},
        {"del \x7F", "del \\x7F"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(printable_text(text), shown) << shown;
}

}  // namespace

namespace {

// The player's copy of the table at its first start and after damage: a damaged one is kept
// under a name of its own, never thrown away; one lacking only its last line end is whole.
TEST_F(TextFileTest, ADamagedPlayersTableIsKeptAsideNotThrownAway) {
    const std::string shipped = "a\r\nb\r\nc\r\nd\r\n1\r\n2\r\n3\r\n4\r\n";
    const struct {
        const char* what;
        std::string own;
        bool replaced;
        const char* said;  // part of the message, empty when none
        const char* aside;  // the name it is kept as, empty when none
    } cases[] = {
        {"whole", "e\r\nf\r\ng\r\nh\r\n5\r\n6\r\n7\r\n8\r\n", false, "", ""},
        {"no last line end", "e\r\nf\r\ng\r\nh\r\n5\r\n6\r\n7\r\n8", false, "", ""},
        {"cut short", "e\r\nf\r\ng\r\n", true, "was damaged; kept as user/data/hs.DAT.damaged and replaced", "hs.DAT.damaged"},
        {"cut short again", "e\r\nf\r\n", true, "kept as user/data/hs.DAT.damaged2", "hs.DAT.damaged2"},
        {"empty", "", true, "was empty, replaced by the shipped table", ""},
    };
    write_file("game/data/hs.DAT", shipped);
    set_file_folders("game", "user");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("user/data/hs.DAT", c.own);
        const Result<void> copied = copy_to_save_folder("data/hs.DAT", 8);
        if (*c.said == '\0') {
            EXPECT_TRUE(copied.ok()) << copied.error();
        } else {
            EXPECT_NE(copied.error().find(c.said), std::string::npos) << copied.error();
        }
        EXPECT_EQ(read_file("user/data/hs.DAT"), c.replaced ? shipped : c.own);
        if (*c.aside != '\0') {
            EXPECT_EQ(read_file(std::string("user/data/") + c.aside), c.own);
        }
    }
    set_file_folders(".", ".");
}

}  // namespace
