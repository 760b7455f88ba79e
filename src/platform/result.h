// SPDX-License-Identifier: MIT
// What an operation that can fail gives back: its value, or the message saying why not.
// A failure nothing can go on from ends the program through end_program instead.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

struct Failure {
    std::string message;  // names the file, line or byte, what was found and what was expected
};

inline Failure failure(std::string message) { return Failure{std::move(message)}; }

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

private:
    std::variant<T, Failure> state_;
};

// An operation that gives back nothing but whether it worked.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failed) : error_(std::move(failed.message)), ok_(false) {}

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const std::string& error() const { return error_; }

private:
    std::string error_;
    bool ok_ = true;
};
