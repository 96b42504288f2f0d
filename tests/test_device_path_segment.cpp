// Tests of a device object's full path written as one request path segment.
#include "device/path_segment.hpp"

#include <gtest/gtest.h>

namespace {

TEST(PathSegment, KeepsTheNameInOneSegment) {
  struct Case {
    const char* name;
    const char* full_path;
    const char* want;
  };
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(device::PathSegment(c.full_path), c.want);
  }
}

}  // namespace
