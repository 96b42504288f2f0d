// Looking up an answer's headers.
#include "device/answer.hpp"

#include "text/ascii_case.hpp"

namespace device {

const std::string* Answer::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (text::EqualFold(key, name)) return &value;
  }
  return nullptr;
}

}  // namespace device
