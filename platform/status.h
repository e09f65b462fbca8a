// The platform layer's one error model.
//
// Every fallible call of the layer returns a Status (or a Result<T>, a value
// or a Status). A failure carries the system's error number where there is
// one and a readable message ("open /dev/ttyUSB0: Device or resource busy");
// Status::fromErrno is the single place where errno becomes a message.
// Statuses are plain values: safe to copy and to pass between threads.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace platform {

class Status {
public:
    Status() = default;  // success

    static Status failure(int code, std::string message) {
        Status s;
        s.code_ = code == 0 ? -1 : code;
        s.message_ = std::move(message);
        return s;
    }
    // A failure from errno (or the given error number), "what: strerror".
    static Status fromErrno(std::string_view what, int error = errno) {
        std::string text(what);
        text += ": ";
        text += std::strerror(error);
        return failure(error, std::move(text));
    }

    bool ok() const { return code_ == 0; }
    explicit operator bool() const { return ok(); }
    int code() const { return code_; }
    const std::string& message() const { return message_; }

private:
    int code_ = 0;
    std::string message_;
};

template <class T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}           // NOLINT: implicit by design
    Result(Status failure) : state_(std::move(failure)) {}  // NOLINT: must be a failure

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }
    const T& value() const { return std::get<T>(state_); }
    T& value() { return std::get<T>(state_); }
    T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }
    Status status() const { return ok() ? Status() : std::get<Status>(state_); }

private:
    std::variant<T, Status> state_;
};

}  // namespace platform
