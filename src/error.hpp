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

// A result that is dropped unseen fails the build: the compilers warn on a discarded [[nodiscard]]
// value, and CMakeLists.txt makes that warning an error in every build. A place that has nothing to
// do with an error says why beside a `std::ignore = ...`.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  using std::expected<T, Error>::operator=;
};

// context + ": " + cause.text; each layer adds its own fixed context once.
inline Error Wrap(std::string_view context, const Error& cause) {
  std::string text;
  text.reserve(context.size() + 2 + cause.text.size());
  text.append(context).append(": ").append(cause.text);
  return Error{std::move(text)};
}

inline std::unexpected<Error> Fail(std::string text) { return std::unexpected(Error{std::move(text)}); }

// The C library's text for an errno value, as strerror gives it, in a string of its own rather than
// strerror's buffer, which libraries the program links may share.
inline std::string SystemMessage(int error_number) { return std::generic_category().message(error_number); }

// "OPERATION PATH: <system message>", the form of every file-system failure ("open /tmp/a.xlsx: No
// such file or directory").
inline Error FileError(std::string_view operation, std::string_view path, int error_number) {
  std::string text(operation);
  text.append(" ").append(path).append(": ").append(SystemMessage(error_number));
  return Error{std::move(text)};
}
