// The error value of every operation that can fail: a text built as "context: cause".
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <system_error>

struct Error {
  std::string text;
};

// The text of an allocation that failed, wherever it happened.
inline constexpr std::string_view kErrOutOfMemory = "out of memory";

template <class T>
using Result = std::expected<T, Error>;

// context + ": " + cause.text; each layer adds its own fixed context once.
inline Error Wrap(std::string_view context, const Error& cause) {
  std::string text;
  text.reserve(context.size() + 2 + cause.text.size());
  text.append(context).append(": ").append(cause.text);
  return Error{std::move(text)};
}

inline std::unexpected<Error> Fail(std::string text) { return std::unexpected(Error{std::move(text)}); }

// The C library's text for an errno value, as strerror gives it. strerror itself may share one
// buffer between threads, and the start-up save runs on a thread of its own.
inline std::string SystemMessage(int error_number) { return std::generic_category().message(error_number); }

// "OPERATION PATH: <system message>", the form of every file-system failure ("open /tmp/a.xlsx: No
// such file or directory").
inline Error FileError(std::string_view operation, std::string_view path, int error_number) {
  std::string text(operation);
  text.append(" ").append(path).append(": ").append(SystemMessage(error_number));
  return Error{std::move(text)};
}
