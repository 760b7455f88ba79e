// SPDX-License-Identifier: MIT
#include "verifier.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/files.h"
#include "platform/numbers.h"
#include "platform/runtime.h"

namespace {

namespace fs = std::filesystem;

#ifdef __SANITIZE_ADDRESS__
// A server built with AddressSanitizer replays a game built so too, which reserves terabytes of
// address space for its shadow memory: there the CPU and file limits have to do.
constexpr bool limit_address_space = false;
#else
// False leaves out only the RLIMIT_AS call in run_limited; the other limits are set either way.
constexpr bool limit_address_space = true;
#endif

// Only the write bits go: read and execute bits stay, so the walk can still enter each folder
// after changing it and the game program stays executable. The first error ends the walk without a
// report.
void make_read_only(const fs::path& root) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::perms perms = it->status(ec).permissions();
        fs::permissions(it->path(), perms & ~(fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write), ec);
    }
    fs::permissions(root, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, ec);
}

// Undoes make_read_only for the owner, since entries cannot be deleted from a folder without write
// permission. A missing root is no error, so a first copy can call it too. The root changes first,
// and each folder before the walk enters it.
void make_writable(const fs::path& root) {
    std::error_code ec;
    if (!fs::exists(root, ec)) return;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
    }
}

// From this frame on, exactly these keys are held, until the next change.
struct KeyChange {
    std::int64_t frame = 0;
    KeySet keys = 0;
};

// The keys as the game reads them: the last line of each frame, and only lines that change
// the keys held. S counts: its wait for release is part of play. SHOT lines only write files.
std::vector<KeyChange> key_changes(const KeyScript& script) {
    std::vector<KeyChange> changes;
    for (const ScriptEvent& event : script.events) {
        if (event.shot || event.end) continue;
        // A later line of the same frame replaces the earlier one, and is then compared with the
        // keys held before that frame. With nothing held, lines "10: A" and "10: none" leave no
        // change at all; "10: A" and "10: B" leave only B.
        if (!changes.empty() && changes.back().frame == event.frame) changes.pop_back();
        const KeySet before = changes.empty() ? KeySet{0} : changes.back().keys;
        if (event.keys != before) changes.push_back({event.frame, event.keys});
    }
    return changes;
}

// The run as it is replayed, in its canonical form.
std::string replay_script(const KeyScript& script, const RecordingHead& head) {
    std::string text = format_run_head(head.run) + format_session_start(head.session) + format_game_start(head.game);
    for (const KeyChange& change : key_changes(script)) text += format_script_line(change.frame, change.keys) + '\n';
    // The last event's frame is written even when key_changes dropped that event, so the run keeps
    // its length when it ends in repeated lines.
    return text + std::to_string(script.events.back().frame) + (script.events.back().end ? " END\n" : "\n");
}

// What run_limited learned of one child. While started is false the other fields hold only their
// defaults; timed_out means that run_limited itself sent the kill, so status then says nothing
// about the run.
struct ChildOutput {
    bool started = false;
    int status = -1;  // as waitpid gives it
    bool timed_out = false;
    double cpu_seconds = 0;
    std::string out;
    std::string err;
};

// Whom the child becomes before exec. With drop false it keeps the server's own user, and uid and
// gid are not read.
struct Account {
    bool drop = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Root never replays: the child becomes nobody.
Account replay_account() {
    if (geteuid() != 0) return {};
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) return {true, 65534, 65534};
    const group* nogroup = getgrnam("nogroup");
    return {true, nobody->pw_uid, nogroup != nullptr ? nogroup->gr_gid : nobody->pw_gid};
}

// Runs the program with no shell, under limits, as the replay account, in folder; reads what
// it prints (at most a bounded amount) until it ends or the wall deadline passes.
ChildOutput run_limited(const VerifierOptions& options, const Account& account, const std::vector<std::string>& args,
                        const fs::path& folder) {
    ChildOutput output;
    int out_pipe[2];
    int err_pipe[2];
    // Close-on-exec keeps the pipes' original descriptors out of the game; the copies dup2 makes
    // on 1 and 2 do not carry the flag and stay open.
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return output;
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return output;
    }
    // All strings and arrays for exec are built before the fork, as allocating memory in the child
    // is not async-signal-safe. The pointers lead into args, home and data_home, which outlive the
    // call.
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const std::string home = "HOME=" + folder.string();
    const std::string data_home = "XDG_DATA_HOME=" + (folder / "share").string();
    // This is the child's whole environment: nothing of the server's own variables reaches the
    // game, and its home and data folders lie in the replay folder.
    std::vector<char*> env{const_cast<char*>(home.c_str()), const_cast<char*>(data_home.c_str()),
                           const_cast<char*>("LANG=C"), nullptr};
    // Taken before the fork, so the child can tell below whether its parent is still this server.
    const pid_t server = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        const int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        // A process group of its own, numbered as the child's pid, lets the parent kill the replay
        // and what it started with one kill(-pid).
        setpgid(0, 0);
        const auto limit = [](int resource, rlim_t value) {
            // Soft and hard limit are equal, so the game cannot raise its own limit again once it
            // has no privileges.
            const rlimit r{value, value};
            setrlimit(resource, &r);
        };
        // SIGXCPU at the limit, SIGKILL a second on for a child that ignores it.
        const rlimit cpu{static_cast<rlim_t>(options.cpu_seconds), static_cast<rlim_t>(options.cpu_seconds) + 1};
        setrlimit(RLIMIT_CPU, &cpu);
        if (limit_address_space) limit(RLIMIT_AS, static_cast<rlim_t>(options.memory_bytes));
        limit(RLIMIT_FSIZE, static_cast<rlim_t>(options.file_bytes));
        limit(RLIMIT_CORE, 0);
        limit(RLIMIT_NOFILE, 64);
        // The order matters: setuid comes last because, once root is given up, the groups could no
        // longer be changed. Any failure ends the child instead of running the game with rights it
        // should have lost.
        if (account.drop && (setgroups(0, nullptr) != 0 || setgid(account.gid) != 0 || setuid(account.uid) != 0)) {
            _exit(125);
        }
        // The replay dies with its server, even one killed outright. Set after the account
        // changes (which clears it); a server gone before it was set has left a new parent.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != server) _exit(125);
        // Entered after the account change, so it works only if the replay account may enter the
        // folder; verify_run hands it over beforehand.
        if (chdir(folder.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), env.data());
        _exit(127);
    }
    // The parent must close its write ends, or the reads below would never see end of file after
    // the child has gone.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (pid < 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        return output;
    }
    output.started = true;
    // The CPU limit ends a busy child; the wall deadline one that waits on nothing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2 * options.cpu_seconds + 5);
    constexpr std::size_t max_output_bytes = 64 * 1024;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&output.out, &output.err};
    int open_count = 2;
    while (open_count > 0) {
        // Computed anew each round, so output that trickles in cannot extend the deadline. Less
        // than a whole millisecond left counts as none.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            output.timed_out = true;
            kill(-pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            // poll skips negative descriptors, which is how a closed pipe drops out. A hang-up
            // also sets revents, and read then returns what is left or 0 at the end.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            } else if (sinks[i]->size() < max_output_bytes) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
    for (pollfd& fd : fds) {
        if (fd.fd >= 0) close(fd.fd);
    }
    kill(-pid, SIGKILL);  // nothing of the replay outlives it
    rusage usage{};
    // Waits only after the kill, so it cannot hang on a child that closed its output but runs on.
    // Until this wait the pid stays reserved, so the kill cannot hit a newer process. wait4 rather
    // than waitpid, for the CPU time signal_verdict needs.
    while (wait4(pid, &output.status, 0, &usage) < 0 && errno == EINTR) {
    }
    output.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return output;
}

// The last line that is not empty; verify_run shows it as the reason when the game fails. Blank
// lines at the end do not hide the message.
std::string last_line(const std::string& text) {
    std::string line;
    std::istringstream lines(text);
    for (std::string next; std::getline(lines, next);) {
        if (!next.empty()) line = next;
    }
    return line;
}

// A reason as the table keeps it: short, whatever the run held.
constexpr std::size_t max_reason_bytes = 200;
std::string shortened(std::string text) {
    if (text.size() <= max_reason_bytes) return text;
    // Room for the three dots is taken from the limit: a text of 300 bytes becomes 197 bytes plus
    // "...", 200 in all.
    text.resize(max_reason_bytes - 3);
    return text + "...";
}

// A verdict against the run itself. The Verdict keeps its default values but for the reason;
// failure() is for the server's own trouble instead.
Verdict refused(const std::string& reason) {
    Verdict verdict;
    verdict.reason = shortened(reason);
    return verdict;
}

// The claim the sending game wrote in a comment, kept only to say what the replay corrected.
std::string claimed_entry(const std::string& run) {
    const std::string mark = "# claimed: ";
    const std::size_t at = run.find(mark);
    if (at == std::string::npos) return {};
    const std::size_t end = run.find('\n', at);
    // From just after the mark to the end of the line, or of the run when no newline follows. A
    // carriage return from a CRLF file is dropped, as it would make the comparison in verify_run
    // fail.
    std::string claim = run.substr(at + mark.size(), end == std::string::npos ? std::string::npos : end - at - mark.size());
    if (!claim.empty() && claim.back() == '\r') claim.pop_back();
    return claim.substr(0, 80);
}

// The field "key=value" of a line of words, or empty.
std::string field_of(const std::string& line, const std::string& key) {
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        // The "=" is part of the prefix, so looking for "score" does not find "scores=5". The
        // first match counts, and a value ends at the first blank.
        if (word.starts_with(key + "=")) return word.substr(key.size() + 1);
    }
    return {};
}

// The game's frames a run holds: from its GAME line's retrace, or from the session's start.
std::int64_t game_length(const KeyScript& script, const RecordingHead& head) {
    return script.events.back().frame - (head.game.named ? head.game.frame : 0);
}

// Why a replay that ended on a signal ended: the server's fault or the run's.
Result<Verdict> signal_verdict(const VerifierOptions& options, const ChildOutput& output) {
    const int signal = WTERMSIG(output.status);
    // A child that ignores SIGXCPU gets SIGKILL from the hard limit, so the CPU time tells that
    // kill from one sent from outside. At a limit of 60, SIGKILL after 61 s is the run's fault;
    // after 12 s it is a failure of the server.
    if (signal == SIGXCPU || (signal == SIGKILL && output.cpu_seconds >= options.cpu_seconds)) {
        return refused("the replay used more time than the server allows");
    }
    if (signal == SIGKILL) return failure("the replay was killed from outside after " +
                                          std::to_string(static_cast<int>(output.cpu_seconds)) + " s of CPU time");
    // Any other signal is laid to the run, such as SIGSEGV from a crash or SIGXFSZ from writing
    // past file_bytes.
    return refused("the replay ended on signal " + std::to_string(signal));
}

}  // namespace

Result<void> copy_game_read_only(const std::string& game_folder, const std::string& target) {
    std::error_code ec;
    // An earlier copy is read-only, so it must be made writable before it can be removed. It goes
    // completely, as a leftover file would make the copy below fail: no overwrite option is given.
    make_writable(target);
    fs::remove_all(target, ec);
    fs::create_directories(fs::path(target).parent_path(), ec);
    fs::copy(game_folder, target, fs::copy_options::recursive, ec);
    if (ec) return failure("cannot copy the game " + game_folder + " to " + target + ": " + ec.message());
    // What a player's copy wrote there is not the game's.
    fs::remove_all(fs::path(target) / "runs-waiting", ec);
    if (!fs::exists(fs::path(target) / "tuvak")) return failure("found no program tuvak in " + game_folder);
    // Last, because the removal of runs-waiting above still needs write permission.
    make_read_only(target);
    return {};
}

void remove_game_copy(const std::string& target) {
    make_writable(target);
    std::error_code ec;
    fs::remove_all(target, ec);
}

// Reads the output as pairs: a game line is held in next until an entry line completes it, then
// both move to entry. A game line after the last entry therefore changes nothing in the result.
ReplayEntry last_entry(const std::string& output) {
    ReplayEntry entry;
    ReplayEntry next;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("game ")) {
            const Result<PlayedGame> game = parse_played_game_line(line);
            // A game line that does not parse clears has_game, so an older game line is not taken
            // for this entry's.
            next.has_game = game.ok();
            if (game) next.game = game.value();
            continue;
        }
        if (!line.starts_with("entry ")) continue;
        const Result<std::string> name = parse_script_word(field_of(line, "name"));
        const std::optional<std::int64_t> score = parse_integer(field_of(line, "score"), 0, INT64_MAX);
        const std::optional<std::int64_t> stage = parse_integer(field_of(line, "stage"), 1, 7);
        if (!name || !score || !stage) {
            // An unreadable entry also discards the one before it, so the replay is not credited
            // with a result that was not its last.
            entry = {};
            continue;
        }
        next.found = true;
        next.name = name.value();
        next.score = *score;
        next.stage = static_cast<std::int32_t>(*stage);
        entry = next;
        // Emptied so that a second entry without its own game line does not inherit the first
        // one's game.
        next = {};
    }
    return entry;
}

Result<std::vector<std::string>> read_name_alphabet(const std::string& game_folder) {
    const fs::path file = fs::path(game_folder) / "data/alphabet.DAT";
    std::ifstream in(file, std::ios::binary);
    if (!in) return failure("cannot read the name grid " + file.string());
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    TextReader reader{std::vector<std::uint8_t>(bytes.begin(), bytes.end()), 0};
    // The grid's letters come before its two commands, delete and finish.
    constexpr int grid_letters = 50;
    std::vector<std::string> letters;
    for (int i = 0; i < grid_letters; ++i) letters.push_back(read_text_field(reader));
    return letters;
}

bool is_game_name(const std::string& name, const std::vector<std::string>& alphabet) {
    if (name == "UNKNOWN") return true;
    constexpr std::size_t max_name_letters = 8;
    if (name.empty() || name.size() > max_name_letters) return false;
    for (const char letter : name) {
        // Each letter must equal a whole grid field, so a field of several bytes matches no
        // letter. UNKNOWN passes above without the grid being asked.
        if (std::find(alphabet.begin(), alphabet.end(), std::string(1, letter)) == alphabet.end()) return false;
    }
    return true;
}

std::string sha256_hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        // High half first: the byte 0x3f gives "3f".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0xF];
    }
    return out;
}

std::string run_digest(const std::string& run) {
    const Result<KeyScript> parsed = parse_key_script(run, "run");
    if (!parsed) return sha256_hex(run);
    const Result<RecordingHead> head = read_recording_head(parsed.value());
    // A run that parses but has no readable head or no events has no canonical form, since
    // replay_script reads the last event; its bytes are hashed instead.
    if (!head || parsed.value().events.empty()) return sha256_hex(run);
    return sha256_hex("tuvak run 1\n" + replay_script(parsed.value(), head.value()));
}

std::vector<std::string> play_identities(const KeyScript& script, const RunHead& head, const PlayedGame& game) {
    // Opens all three texts, so plays of different versions, data or settings share no identity.
    // Detail and scroll are added here because category_of leaves them out. Changing this text, or
    // a category's name, changes the identities of all plays.
    const std::string what = "tuvak play 2\nVERSION " + format_script_word(head.version) + "\nDATA " +
                             format_script_word(head.data_digest) + "\n" + category_of(game) +
                             " detail=" + std::to_string(game.detail_level) +
                             " scroll=" + std::to_string(game.scroll_continuous) + "\n";
    // Counted from the game's start: the keys held then, and each change until its play ended.
    // At their retraces: every change of the run until then, wherever its game began.
    const std::vector<KeyChange> changes = key_changes(script);
    KeySet held = 0;
    std::size_t next = 0;
    std::string at = "at " + std::to_string(game.end_frame) + "\n";
    // Changes up to and including the start frame only settle which keys are held when the game
    // begins; the "at" text still lists each one. With changes at 40, 120 and 600, a start at 100
    // and an end at 500, held is the keys of 40.
    for (; next < changes.size() && changes[next].frame <= game.start_frame; ++next) {
        held = changes[next].keys;
        at += format_script_line(changes[next].frame, held) + '\n';
    }
    std::string counted = "from the start " + std::to_string(game.end_frame - game.start_frame) + "\n" +
                          format_script_line(0, held) + '\n';
    // In that example, counted reads length 400, frame 0 with the keys of 40, and frame 20 with
    // the keys of 120. The "at" text has 40 and 120. The change at 600 is in neither, while one at
    // exactly 500 would be.
    for (; next < changes.size() && changes[next].frame <= game.end_frame; ++next) {
        counted += format_script_line(changes[next].frame - game.start_frame, changes[next].keys) + '\n';
        at += format_script_line(changes[next].frame, changes[next].keys) + '\n';
    }
    return {sha256_hex(what + counted), sha256_hex(what + at), sha256_hex(what + "course " + game.course + "\n")};
}

std::string category_of(const PlayedGame& game) {
    std::string name;
    // Joins the parts with "-", with none before the first. The order of the calls below is part
    // of the name.
    const auto add = [&name](const std::string& part) { name += (name.empty() ? "" : "-") + part; };
    if (game.stage != 1) add("stage" + std::to_string(game.stage));
    if (game.game_speed == 2) add("slow");
    if (game.timing != 0) add("timing" + std::to_string(game.timing));
    return name.empty() ? "main" : name;
}

// Refusals that need only the text come first, before any folder or process is made. After that,
// failure() marks trouble on the server's side and refused() what the replay says against the run.
Result<Verdict> verify_run(const VerifierOptions& options, const std::string& run) {
    const Result<KeyScript> parsed = parse_key_script(run, "run");
    if (!parsed) return refused(parsed.error());
    const KeyScript& script = parsed.value();
    const Result<RecordingHead> read = read_recording_head(script);
    if (!read) return refused(read.error());
    const RecordingHead& head = read.value();
    if (head.run.version.empty()) return refused("the run names no VERSION: it cannot be verified");
    if (head.run.data_digest.empty()) return refused("the run names no DATA digest: it cannot be verified");
    // A negative timing stands for none named, as 0 is a valid TIMING.
    if (head.run.timing < 0) return refused("the run names no TIMING: it cannot be verified");
    if (!head.session.has_table || head.session.stage == 0) {
        return refused("the run names no STAGE and table it started from: it cannot be verified");
    }
    const std::int64_t length = game_length(script, head);
    if (length > options.frame_cap) {
        return refused("the run's game lasts " + std::to_string(length) + " frames, past the " +
                       std::to_string(options.frame_cap) + " frames a game may last");
    }

    const std::string program = (fs::path(options.game_folder) / "tuvak").string();
    if (access(program.c_str(), X_OK) != 0) return failure("the game copy " + program + " is missing");
    const Result<std::vector<std::string>> alphabet = read_name_alphabet(options.game_folder);
    if (!alphabet) return failure(alphabet.error());
    std::error_code ec;
    fs::path folder = fs::path(options.work_folder) / "replay-XXXXXX";
    std::string pattern = folder.string();
    // mkdtemp replaces the X's in place, so it needs a writable string, and makes the folder with
    // access for its owner only. Replays running side by side thus get different folders.
    if (mkdtemp(pattern.data()) == nullptr) {
        return failure("cannot make a replay folder in " + options.work_folder + ": " + std::strerror(errno));
    }
    folder = pattern;
    // For errors between making the folder and the replay, so that none leaves the folder behind.
    // The message is built before the call, so errno is read before the removal can change it.
    const auto fault = [&](const std::string& why) -> Result<Verdict> {
        fs::remove_all(folder, ec);
        return failure(why);
    };
    const Account account = replay_account();
    {
        std::ofstream out(folder / "run.keys", std::ios::binary);
        out << replay_script(script, head);
        // Closed by hand, so that an error in writing out the last buffered bytes shows in the
        // check below.
        out.close();
        if (!out) return fault("cannot write the replay's keys in " + folder.string() + ": " + std::strerror(errno));
    }
    // The replay account owns its folder and nothing else.
    if (account.drop && (chown(folder.c_str(), account.uid, account.gid) != 0 ||
                         chown((folder / "run.keys").c_str(), account.uid, account.gid) != 0)) {
        return fault("cannot hand the replay folder to the replay account: " + std::string(std::strerror(errno)));
    }
    const ChildOutput output = run_limited(options, account,
                                           {program, "--headless", "--script", (folder / "run.keys").string(),
                                            "--frames", std::to_string(script.events.back().frame + 1), "--entries"},
                                           folder);
    // Removed before the outcome is judged, so every return below leaves no folder.
    fs::remove_all(folder, ec);

    if (!output.started) return failure("cannot start a replay: " + std::string(std::strerror(errno)));
    // Must be asked before the signal: the deadline's own SIGKILL would otherwise be reported as a
    // kill from outside.
    if (output.timed_out) return failure("the replay passed its wall deadline: the machine is too busy");
    if (WIFSIGNALED(output.status)) return signal_verdict(options, output);
    if (!WIFEXITED(output.status)) return failure("the replay ended neither by exit nor by a signal");
    // 125 to 127: the child could not become the replay account, enter its folder or start the game.
    if (WEXITSTATUS(output.status) >= 125) {
        return failure("the replay could not start (status " + std::to_string(WEXITSTATUS(output.status)) + ")");
    }
    // Any other nonzero status is the game's own refusal; its last error line becomes the reason,
    // without the 7 characters of "tuvak: ".
    if (WEXITSTATUS(output.status) != 0) {
        std::string why = last_line(output.err);
        if (why.starts_with("tuvak: ")) why = why.substr(7);
        return refused(why.empty() ? "the replay failed" : why);
    }
    const ReplayEntry entry = last_entry(output.out);
    if (!entry.found) return refused("the replay ends without a name entry");
    if (!entry.has_game) return failure("the game copy printed no game line: it is older than the server");
    if (!is_game_name(entry.name, alphabet.value())) return refused("the replay's name is not one the game can enter");
    Verdict verdict;
    verdict.verified = true;
    verdict.name = entry.name;
    verdict.score = entry.score;
    verdict.stage = entry.stage;
    verdict.category = category_of(entry.game);
    verdict.plays = play_identities(script, head.run, entry.game);
    const std::string claimed = claimed_entry(run);
    const std::string replayed =
        entry_line({entry.name, static_cast<std::int32_t>(entry.score), static_cast<std::int32_t>(entry.stage)});
    // A wrong claim does not cost the run its verdict: it stays verified with the replay's values,
    // and the reason only records the difference.
    if (!claimed.empty() && claimed != replayed) {
        verdict.reason = shortened("the run claimed '" + claimed + "'; the replay gave '" + replayed + "'");
    }
    return verdict;
}
