// Looking up an answer's headers.
#include "device/answer.hpp"

namespace device {

// The pointer leads into headers, so it holds only while this answer lives and its headers stay
// unchanged.
const std::string* Answer::Header(std::string_view name) const {
  auto same = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      // Folds only A to Z, whatever the locale: 'T' becomes 't'.
      auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
      if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
  };
  for (const auto& [key, value] : headers) {
    if (same(key, name)) return &value;
  }
  return nullptr;
}

}  // namespace device
