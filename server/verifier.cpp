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

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/runtime.h"
#include "shell/run_head.h"

namespace {

namespace fs = std::filesystem;

#ifdef __SANITIZE_ADDRESS__
// A server built with AddressSanitizer replays a game built so too, which reserves terabytes of
// address space for its shadow memory: there the CPU and file limits have to do.
constexpr bool limit_address_space = false;
#else
constexpr bool limit_address_space = true;
#endif

void make_read_only(const fs::path& root) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::perms perms = it->status(ec).permissions();
        fs::permissions(it->path(), perms & ~(fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write), ec);
    }
    fs::permissions(root, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, ec);
}

void make_writable(const fs::path& root) {
    std::error_code ec;
    if (!fs::exists(root, ec)) return;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
    }
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The text of a script word; a word that does not decode gives an empty name.
std::string decode_word(const std::string& word) {
    if (word == "%") return {};
    std::string text;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] != '%') {
            text += word[i];
            continue;
        }
        if (i + 2 >= word.size() || hex_value(word[i + 1]) < 0 || hex_value(word[i + 2]) < 0) return {};
        text += static_cast<char>(hex_value(word[i + 1]) * 16 + hex_value(word[i + 2]));
        i += 2;
    }
    return text;
}

// The field "key=value" of a line of words, or empty.
std::string field_of(const std::string& line, const std::string& key) {
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        if (word.starts_with(key + "=")) return word.substr(key.size() + 1);
    }
    return {};
}

std::int64_t number_or_zero(const std::string& text) {
    try {
        return std::stoll(text);
    } catch (const std::exception&) {
        return 0;
    }
}

// The run as it is replayed: the head and the keys, without what only writes files
// (SHOT lines, the screenshot key), which never changes play.
std::string replay_script(const KeyScript& script, const RecordingHead& head) {
    std::string text = format_run_head(head.run) + format_session_start(head.session);
    const KeySet screenshot_key = key_bit(key::s);
    for (const ScriptEvent& event : script.events) {
        if (event.shot) continue;
        text += event.end ? std::to_string(event.frame) + " END" : format_script_line(event.frame, event.keys & ~screenshot_key);
        text += '\n';
    }
    return text;
}

struct ChildOutput {
    int status = -1;  // as waitpid gives it
    bool timed_out = false;
    std::string out;
    std::string err;
};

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
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return output;
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return output;
    }
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const std::string home = "HOME=" + folder.string();
    const std::string data_home = "XDG_DATA_HOME=" + (folder / "share").string();
    std::vector<char*> env{const_cast<char*>(home.c_str()), const_cast<char*>(data_home.c_str()),
                           const_cast<char*>("LANG=C"), nullptr};
    const pid_t server = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        const int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        setpgid(0, 0);
        const auto limit = [](int resource, rlim_t value) {
            const rlimit r{value, value};
            setrlimit(resource, &r);
        };
        limit(RLIMIT_CPU, static_cast<rlim_t>(options.cpu_seconds));
        if (limit_address_space) limit(RLIMIT_AS, static_cast<rlim_t>(options.memory_bytes));
        limit(RLIMIT_FSIZE, static_cast<rlim_t>(options.file_bytes));
        limit(RLIMIT_CORE, 0);
        limit(RLIMIT_NOFILE, 64);
        if (account.drop && (setgroups(0, nullptr) != 0 || setgid(account.gid) != 0 || setuid(account.uid) != 0)) {
            _exit(125);
        }
        // The replay dies with its server, even one killed outright. Set after the account
        // changes (which clears it); a server gone before it was set has left a new parent.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != server) _exit(125);
        if (chdir(folder.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), env.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (pid < 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        return output;
    }
    // The CPU limit ends a busy child; the wall deadline one that waits on nothing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2 * options.cpu_seconds + 5);
    constexpr std::size_t max_output_bytes = 64 * 1024;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&output.out, &output.err};
    int open_count = 2;
    while (open_count > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            output.timed_out = true;
            kill(-pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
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
    while (waitpid(pid, &output.status, 0) < 0 && errno == EINTR) {
    }
    return output;
}

std::string last_line(const std::string& text) {
    std::string line;
    std::istringstream lines(text);
    for (std::string next; std::getline(lines, next);) {
        if (!next.empty()) line = next;
    }
    return line;
}

Verdict refused(const std::string& reason) { return {false, reason, {}, 0, 0}; }

// The claim the sending game wrote in a comment, kept only to say what the replay corrected.
std::string claimed_entry(const std::string& run) {
    const std::string mark = "# claimed: ";
    const std::size_t at = run.find(mark);
    if (at == std::string::npos) return {};
    const std::size_t end = run.find('\n', at);
    return run.substr(at + mark.size(), end == std::string::npos ? std::string::npos : end - at - mark.size());
}

}  // namespace

Result<void> copy_game_read_only(const std::string& game_folder, const std::string& target) {
    std::error_code ec;
    make_writable(target);
    fs::remove_all(target, ec);
    fs::create_directories(fs::path(target).parent_path(), ec);
    fs::copy(game_folder, target, fs::copy_options::recursive, ec);
    if (ec) return failure("cannot copy the game " + game_folder + " to " + target + ": " + ec.message());
    // What a player's copy wrote there is not the game's.
    fs::remove_all(fs::path(target) / "runs-waiting", ec);
    if (!fs::exists(fs::path(target) / "tuvak")) return failure("found no program tuvak in " + game_folder);
    make_read_only(target);
    return {};
}

void remove_game_copy(const std::string& target) {
    make_writable(target);
    std::error_code ec;
    fs::remove_all(target, ec);
}

ReplayEntry last_entry(const std::string& output) {
    ReplayEntry entry;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("entry ")) continue;
        entry = {true, decode_word(field_of(line, "name")), number_or_zero(field_of(line, "score")),
                 static_cast<std::int32_t>(number_or_zero(field_of(line, "stage")))};
    }
    return entry;
}

bool is_game_name(const std::string& name) {
    static const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,!?-+:/()'&# ";
    if (name == "UNKNOWN") return true;
    if (name.empty() || name.size() > 8) return false;
    return name.find_first_not_of(letters) == std::string::npos;
}

Verdict verify_run(const VerifierOptions& options, const std::string& run) {
    const Result<KeyScript> parsed = parse_key_script(run, "run");
    if (!parsed) return refused(parsed.error());
    const KeyScript& script = parsed.value();
    const Result<RecordingHead> read = read_recording_head(script);
    if (!read) return refused(read.error());
    const RecordingHead& head = read.value();
    if (head.run.version.empty()) return refused("the run names no VERSION: it cannot be verified");
    if (head.run.data_digest.empty()) return refused("the run names no DATA digest: it cannot be verified");
    if (head.run.timing < 0) return refused("the run names no TIMING: it cannot be verified");
    if (!head.session.has_table || head.session.stage == 0) {
        return refused("the run names no STAGE and table it started from: it cannot be verified");
    }
    const std::int64_t last_frame = script.events.back().frame;
    if (last_frame > options.frame_cap) {
        return refused("the run ends at frame " + std::to_string(last_frame) + ", past the " +
                       std::to_string(options.frame_cap) + " frames a run may last");
    }

    std::error_code ec;
    fs::path folder = fs::path(options.work_folder) / "replay-XXXXXX";
    std::string pattern = folder.string();
    if (mkdtemp(pattern.data()) == nullptr) return refused("the server cannot make a replay folder");
    folder = pattern;
    const Account account = replay_account();
    {
        std::ofstream out(folder / "run.keys", std::ios::binary);
        out << replay_script(script, head);
    }
    if (account.drop) {
        // The replay account owns its folder and nothing else.
        if (chown(folder.c_str(), account.uid, account.gid) != 0 ||
            chown((folder / "run.keys").c_str(), account.uid, account.gid) != 0) {
            fs::remove_all(folder, ec);
            return refused("the server cannot hand the replay folder to the replay account");
        }
    }
    const std::string program = (fs::path(options.game_folder) / "tuvak").string();
    const ChildOutput output = run_limited(options, account,
                                           {program, "--headless", "--script", (folder / "run.keys").string(),
                                            "--frames", std::to_string(options.frame_cap), "--entries"},
                                           folder);
    fs::remove_all(folder, ec);

    if (output.timed_out) return refused("the replay took longer than the server allows");
    if (WIFSIGNALED(output.status)) {
        const int signal = WTERMSIG(output.status);
        return refused(signal == SIGXCPU || signal == SIGKILL ? "the replay used more time than the server allows"
                                                              : "the replay ended on signal " + std::to_string(signal));
    }
    if (!WIFEXITED(output.status) || WEXITSTATUS(output.status) != 0) {
        std::string why = last_line(output.err);
        if (why.starts_with("tuvak: ")) why = why.substr(7);
        return refused(why.empty() ? "the replay failed" : why);
    }
    const ReplayEntry entry = last_entry(output.out);
    if (!entry.found) return refused("the replay ends without a name entry");
    if (!is_game_name(entry.name)) return refused("the replay's name is not one the game can enter");
    Verdict verdict{true, {}, entry.name, entry.score, entry.stage};
    const std::string claimed = claimed_entry(run);
    const std::string replayed = "entry stage=" + std::to_string(entry.stage) + " score=" + std::to_string(entry.score) +
                                 " name=" + format_script_word(entry.name);
    if (!claimed.empty() && claimed != replayed) {
        verdict.reason = "the run claimed '" + claimed + "'; the replay gave '" + replayed + "'";
    }
    return verdict;
}
