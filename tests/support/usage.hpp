// The usage text ltm-export prints, written out once for every test that compares it.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

// The usage text headed by `program`, as the option set must print it.
std::string ExpectedUsage(std::string_view program);

}  // namespace testing_support
