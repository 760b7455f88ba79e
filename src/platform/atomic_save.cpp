// SPDX-License-Identifier: MIT
// Saving: whole files written beside their target and renamed over it, and the save lock.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <span>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_lookup.h"
#include "platform/files.h"
#include "platform/input.h"

namespace fs = std::filesystem;

TextWriter open_text_write(const std::string& name) { return TextWriter{name, {}}; }

void write_text_line(TextWriter& file, std::string_view text) {
    file.bytes += text;
    file.bytes += "\r\n";
}

namespace {

void (*save_step_hook)(int step) = nullptr;

void passed_step(int step) {
    if (save_step_hook != nullptr) save_step_hook(step);
}

// The file a name finally stands for: a link is followed to its target, so saving keeps it a link.
std::string follow_links(const std::string& path) {
    std::error_code ec;
    fs::path at = path;
    for (int hops = 0; hops < 40 && fs::is_symlink(at, ec); ++hops) {
        const fs::path next = fs::read_symlink(at, ec);
        if (ec) break;
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return at.string();
}

std::string folder_of(const std::string& path) {
    const std::string folder = fs::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

bool write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

void set_save_step_hook(void (*hook)(int step)) { save_step_hook = hook; }

namespace {

FailureKind kind_of_errno(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return FailureKind::no_space;
    case EROFS:
    case EACCES:
    case EPERM:
        return FailureKind::folder;
    default:
        return FailureKind::other;
    }
}

Failure failure_of_errno(const std::string& what, int error) {
    return failure(what + ": " + std::strerror(error), kind_of_errno(error));
}

}  // namespace

Result<void> write_file_atomically(const std::string& path, std::string_view bytes) {
    if (!no_save_reason().empty()) return failure(no_save_reason(), FailureKind::no_save_folder);
    const std::string target = follow_links(path);
    const std::string folder = folder_of(target);

    // Permission bits do not stop root, so a file its owner made read-only is refused here.
    struct stat info {};
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        return failure(target + ": is not a plain file, not replaced", FailureKind::not_a_file);
    }
    if (exists && ((info.st_mode & S_IWUSR) == 0 || ::access(target.c_str(), W_OK) != 0)) {
        return failure(target + ": the file is read-only, not replaced", FailureKind::read_only);
    }
    mode_t mode = 0;
    if (exists) {
        mode = info.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    std::string temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        const int error = errno;
        const FailureKind kind = kind_of_errno(error);
        return failure(folder + ": cannot write in the folder: " + std::strerror(error),
                       kind == FailureKind::other ? FailureKind::folder : kind);
    }
    passed_step(1);
    const auto give_up = [&](const std::string& what) {
        const int error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return failure_of_errno(target + ": " + what, error);
    };
    if (!write_all(fd, bytes)) return give_up("cannot write the file");
    passed_step(2);
    if (::fchmod(fd, mode) != 0) return give_up("cannot set the file's mode");
    if (::fsync(fd) != 0) return give_up("cannot write the file");
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return failure_of_errno(target + ": cannot write the file", error);
    }
    passed_step(3);
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return failure_of_errno(target + ": cannot replace the file", error);
    }
    passed_step(4);
    // The rename lasts only once the folder is on the disk too; a folder that cannot be
    // synced may lose the new file, so the save is not reported as done.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return failure_of_errno(folder + ": cannot sync the folder", errno);
    const bool synced = ::fsync(dir) == 0 || errno == EINVAL;
    const int sync_error = errno;
    ::close(dir);
    if (!synced) return failure_of_errno(folder + ": cannot sync the folder", sync_error);
    passed_step(5);
    return {};
}

Result<void> write_new_file(const std::string& path, std::string_view bytes) {
    if (!no_save_reason().empty()) return failure(no_save_reason(), FailureKind::no_save_folder);
    // Exclusive: of two games taking the same number, one finds it taken and moves on.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        const int error = errno;
        if (error == EEXIST) return failure(path + ": is there already", FailureKind::exists);
        return failure_of_errno(path + ": cannot create the file", error);
    }
    if (!write_all(fd, bytes)) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        return failure_of_errno(path + ": cannot write the file", error);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        return failure_of_errno(path + ": cannot write the file", error);
    }
    return {};
}

Result<void> close_text_write(TextWriter& file) {
    return write_file_atomically(resolve_write_path(file.name), file.bytes);
}

SaveLock::SaveLock(SaveLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
SaveLock& SaveLock::operator=(SaveLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}
SaveLock::~SaveLock() {
    // Closing the last descriptor of the lock file lets the lock go.
    if (fd_ >= 0) ::close(fd_);
}

namespace {

// Lock the whole file for writing; false, with errno, when another holds it (or on failure).
// Open-file-description locks: they work on NFS (with the descriptor open for writing), and two
// locks taken in one process keep each other out, as two games do.
bool lock_file(int fd, bool wait, bool folder) {
    if (folder) return ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0;
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    for (;;) {
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &whole) == 0) return true;
        if (errno == EINTR) continue;
        if (errno == EACCES || errno == EAGAIN) errno = EWOULDBLOCK;
        // A system without them: flock, which is enough on a local disk.
        if (errno == EINVAL) return ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0;
        return false;
    }
}

// mkstemp's six letters and digits after "NAME.".
bool is_temporary_of(const std::string& entry, const std::string& name) {
    if (entry.size() != name.size() + 7 || !entry.starts_with(name) || entry[name.size()] != '.') return false;
    return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(name.size()) + 1, entry.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0; });
}

// Under the lock no other game writes the file, so a temporary one beside it was left by a
// game that died while saving.
void remove_dead_temporaries(const std::string& target) {
    const fs::path path(target);
    const std::string name = path.filename().string();
    std::error_code ec;
    for (fs::directory_iterator it(folder_of(target), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind_ec;
        if (is_temporary_of(it->path().filename().string(), name) && it->is_regular_file(kind_ec)) {
            std::error_code remove_ec;
            fs::remove(it->path(), remove_ec);
        }
    }
}

}  // namespace

std::string lock_file_name(const std::string& target) { return target + ".lock"; }

Result<SaveLock> lock_for_update(const std::string& name, int wait_ms) {
    if (!no_save_reason().empty()) return failure(no_save_reason(), FailureKind::no_save_folder);
    const std::string target = follow_links(resolve_write_path(name));
    const std::string folder = folder_of(target);
    // A lock file beside the file, open for writing as NFS needs; it stays, as removing it
    // would let two games lock two different files. Where it cannot be made, the folder
    // itself is locked: nothing can be saved there anyway, and the save says why.
    int fd = ::open(lock_file_name(target).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
    const bool on_folder = fd < 0;
    if (on_folder) fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failure_of_errno(folder + ": cannot open the folder to lock it", errno);
    SaveLock lock;
    lock.fd_ = fd;
    // The holder keeps the lock for one read and write: a few milliseconds, unless its disk
    // is slow. wait_ms < 0 waits as long as it takes.
    for (int waited_ms = 0;; waited_ms += 10) {
        if (lock_file(fd, wait_ms < 0, on_folder)) break;
        if (errno != EWOULDBLOCK && errno != EINTR) return failure_of_errno(folder + ": cannot lock the folder", errno);
        if (waited_ms >= wait_ms) return failure(folder + ": another game keeps the folder locked", FailureKind::busy);
        ::usleep(10'000);
    }
    remove_dead_temporaries(target);
    return lock;
}
