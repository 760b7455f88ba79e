// SPDX-License-Identifier: MIT
// What an operation that can fail gives back: its value, or the message saying why not.
// A failure nothing can go on from ends the program through end_program instead.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

// What went wrong, for a caller that acts on it (the table screen's notice); the message is
// what a person reads.
enum class FailureKind {
    other,
    missing,         // no such file
    not_a_file,      // a folder, a pipe or a device where a file was expected
    read_only,       // the file is there but may not be replaced
    folder,          // the folder cannot be written in
    no_space,        // the disk or the quota is full, or the file would grow too big
    damaged,         // the file is there but its contents are wrong
    no_save_folder,  // neither HOME nor XDG_DATA_HOME names a folder to save in
    busy,            // another game holds the file's lock
    exists,          // a new file was to be made, and one of that name is there
};

struct Failure {
    std::string message;  // names the file, line or byte, what was found and what was expected
    FailureKind kind = FailureKind::other;
};

inline Failure failure(std::string message, FailureKind kind = FailureKind::other) {
    return Failure{std::move(message), kind};
}

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Failure failed) : state_(std::move(failed)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const& {
        assert(ok());
        return std::get<0>(state_);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(state_));
    }
    // Empty for a success.
    const std::string& error() const {
        static const std::string none;
        return ok() ? none : std::get<1>(state_).message;
    }
    FailureKind kind() const { return ok() ? FailureKind::other : std::get<1>(state_).kind; }
    // The failure as it is, to pass on from an operation of another result type.
    Failure failed() const {
        assert(!ok());
        return std::get<1>(state_);
    }

private:
    std::variant<T, Failure> state_;
};

// An operation that gives back nothing but whether it worked.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failed) : error_(std::move(failed.message)), kind_(failed.kind), ok_(false) {}

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const std::string& error() const { return error_; }
    FailureKind kind() const { return kind_; }
    Failure failed() const {
        assert(!ok_);
        return Failure{error_, kind_};
    }

private:
    std::string error_;
    FailureKind kind_ = FailureKind::other;
    bool ok_ = true;
};
