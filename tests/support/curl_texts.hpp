// libcurl's own words that differ between the releases the suite runs on: libcurl 7.88
// (Debian 12) and 8.14 (Debian 13).
#pragma once

#include <curl/curl.h>

namespace testing_support {

// What curl's URL parser says about an address with a blank in it: 7.88 finds a bad host name,
// libcurl 8 refuses the blank before it looks at the host.
inline constexpr const char* kCurlBlankInUrl =
    LIBCURL_VERSION_NUM >= 0x080000 ? "Malformed input to a URL function" : "Bad hostname";

}  // namespace testing_support
