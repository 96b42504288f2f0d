// A device's answer as the exchange returns it, and the header lines of requests and answers.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "device/body.hpp"

namespace device {

// Header names and values, in the order they are sent or received.
using Headers = std::vector<std::pair<std::string, std::string>>;

// One answer after redirects were followed: the last status line, the headers that came with it,
// and the whole body with any gzip coding undone.
struct Answer {
  long status = 0;
  std::string status_text;  // "401 F5 Authorization Required": code, blank, reason as sent
  Headers headers;          // as received, in order
  Body body;

  // The first value under `name`, compared without regard to case; nullptr when absent.
  const std::string* Header(std::string_view name) const;
};

}  // namespace device
