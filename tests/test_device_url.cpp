// Tests of a full path as one request path segment: the bytes that stay, "/" as "~", the rest and
// the dot segments as %HH.
#include "device/url.hpp"

#include <string_view>

#include <gtest/gtest.h>

namespace {

// The dot rule applies to the whole result: "." and ".." are escaped, but "../x" becomes "..~x",
// which is no dot segment any more. A "%" in the input is plain data, so "a%2Fb" gives "a%252Fb".
// Since "~" stays, "/Common/pool_a" and "~Common~pool_a" give the same segment.
TEST(PathSegment, KeepsTheNameInOneSegment) {
  struct Case {
    const char* name;
    // A view can hold a NUL, but only with an explicit length, as in the last case; built from the
    // bare literal it would end after the tab.
    std::string_view full_path;
    const char* want;
  };
  // Escaping works on bytes, with capital hex digits, so a two-byte UTF-8 letter becomes two
  // escapes, %C3%A9.
  const Case cases[] = {
      {"partition and folder", "/part1/f1/pool_a", "~part1~f1~pool_a"},
      {"Common", "/Common/pool_a", "~Common~pool_a"},
      {"bare name", "pool_a", "pool_a"},
      {"empty", "", ""},
      {"device form stays", "~Common~pool_a", "~Common~pool_a"},
      {"dots and dashes", "/Common/app.example-1_x", "~Common~app.example-1_x"},
      {"parent step", "../x", "..~x"},
      {"leading parent step", "/../../mgmt", "~..~..~mgmt"},
      {"lone dot", ".", "%2E"},
      {"lone dots", "..", "%2E%2E"},
      {"three dots", "...", "..."},
      {"query", "a?b", "a%3Fb"},
      {"fragment", "a#b", "a%23b"},
      {"percent", "a%2Fb", "a%252Fb"},
      {"blank", "/Common/my pool", "~Common~my%20pool"},
      {"colon and at", "/Common/p:80@x", "~Common~p%3A80%40x"},
      {"backslash", "a\\b", "a%5Cb"},
      {"control and UTF-8", "a\r\n\xc3\xa9", "a%0D%0A%C3%A9"},
      {"reserved bytes", "?#%+&=:@", "%3F%23%25%2B%26%3D%3A%40"},
      {"unreserved stay", "AZaz09-_.~", "AZaz09-_.~"},
      {"NUL, DEL and tab", std::string_view("\t\0\x7f", 3), "%09%00%7F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(device::PathSegment(c.full_path), c.want);
  }
}

}  // namespace
