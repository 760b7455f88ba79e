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

Result<SaveLock> lock_for_update(const std::string& name, int wait_ms) {
    if (!no_save_reason().empty()) return failure(no_save_reason(), FailureKind::no_save_folder);
    // The folder holding the file is the lock: it is there whenever the file can be saved,
    // needs no write permission to lock, and leaves no lock file behind.
    const std::string folder = folder_of(follow_links(resolve_write_path(name)));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failure_of_errno(folder + ": cannot open the folder to lock it", errno);
    SaveLock lock;
    lock.fd_ = fd;
    // The holder keeps the lock for one read and write: a few milliseconds.
    for (int waited_ms = 0;; waited_ms += 10) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
        if (errno != EWOULDBLOCK && errno != EINTR) return failure_of_errno(folder + ": cannot lock the folder", errno);
        if (waited_ms >= wait_ms) return failure(folder + ": another game keeps the folder locked", FailureKind::busy);
        ::usleep(10'000);
    }
}

