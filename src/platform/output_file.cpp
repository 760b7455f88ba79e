// SPDX-License-Identifier: MIT
#include "platform/output_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace {

// Writes a file through a temporary sibling that is swapped in at the end, or straight to a pipe
// or device. open_output_file picks the route and records it in OutputFile: a non-empty temp means
// a rename is still due, and seekable says whether rewrite_output may go back. After the writes
// comes either commit_output_file or abandon_output_file. The folder name is cut at the last
// slash, so a.wav gives . and /a.wav gives /.
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

Failure failed_on(const OutputFile& file, const std::string& what, int error) {
    return failure(file.target + ": " + what + " (" + std::strerror(error) + ")",
                   error == ENOSPC || error == EDQUOT || error == EFBIG ? FailureKind::no_space : FailureKind::other);
}

}  // namespace

Result<OutputFile> open_output_file(const std::string& target) {
    OutputFile file;
    file.target = target;
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        if (S_ISDIR(info.st_mode)) return failure(target + ": is a folder, expected a file", FailureKind::not_a_file);
        file.fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (file.fd < 0) return failed_on(file, "cannot open the file", errno);
        file.seekable = false;
        return file;
    }
    // Kept in the target's folder because rename cannot cross file systems.
    file.temp = target + ".XXXXXX";
    file.fd = ::mkstemp(file.temp.data());
    if (file.fd < 0) {
        const int error = errno;
        return failure(folder_of(target) + ": cannot write in the folder: " + std::strerror(error), FailureKind::folder);
    }
    // The mask can only be read by setting it, so it is put back at once. mkstemp creates with
    // mode 0600; the fchmod gives what a plain create would, 0644 under a mask of 022.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::fchmod(file.fd, 0666 & ~mask);
    file.seekable = true;
    return file;
}

Result<void> write_output(OutputFile& file, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(file.fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return failed_on(file, "cannot write the file", errno);
        // Without this a write that takes nothing would repeat forever.
        if (put == 0) return failed_on(file, "cannot write the file", ENOSPC);
        done += static_cast<std::size_t>(put);
    }
    return {};
}

Result<void> rewrite_output(OutputFile& file, std::uint64_t offset, std::string_view bytes) {
    if (!file.seekable) return {};
    const ssize_t put = ::pwrite(file.fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (put != static_cast<ssize_t>(bytes.size())) return failed_on(file, "cannot write the file", put < 0 ? errno : ENOSPC);
    return {};
}

Result<void> commit_output_file(OutputFile& file) {
    if (file.fd < 0) return {};
    // With file.fd now -1, a later commit returns at once and an abandon does not close the
    // descriptor again.
    const int fd = std::exchange(file.fd, -1);
    if (file.temp.empty()) {
        ::close(fd);
        return {};
    }
    // The data is synced before the rename, so a crash cannot leave the target's name on contents
    // that never reached the disk.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int error = errno;
        ::unlink(file.temp.c_str());
        return failed_on(file, "cannot write the file", error);
    }
    if (::rename(file.temp.c_str(), file.target.c_str()) != 0) {
        const int error = errno;
        ::unlink(file.temp.c_str());
        return failed_on(file, "cannot replace the file", error);
    }
    const std::string folder = folder_of(file.target);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure from here on is reported although the new file already has the target's name.
    if (dir < 0) return failed_on(file, "cannot sync its folder", errno);
    // EINVAL means the file system cannot sync a folder, which is not counted as a failure.
    const bool synced = ::fsync(dir) == 0 || errno == EINVAL;
    const int error = errno;
    ::close(dir);
    if (!synced) return failed_on(file, "cannot sync its folder", error);
    return {};
}

void abandon_output_file(OutputFile& file) {
    if (file.fd >= 0) ::close(std::exchange(file.fd, -1));
    if (!file.temp.empty()) ::unlink(file.temp.c_str());
}
