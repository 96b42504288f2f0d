// Tests of percent-encoding: the bytes that stay, the one substituted byte, the rest as %HH.
#include "device/percent_encoding.hpp"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(AppendPercentEncoded, KeepsUnreservedSubstitutesOneByteEncodesTheRest) {
  struct Case {
    const char* name;
    std::string text;
    char from;
    char to;
    const char* want;
  };
  const Case cases[] = {
      {"empty", "", ' ', '+', "prefix:"},
      {"unreserved stay", "AZaz09-_.~", ' ', '+', "prefix:AZaz09-_.~"},
      {"blank as plus", "a b", ' ', '+', "prefix:a+b"},
      {"slash as tilde", "/Common/p", '/', '~', "prefix:~Common~p"},
      {"blank encoded when slash is substituted", "a b/c", '/', '~', "prefix:a%20b~c"},
      {"slash encoded when blank is substituted", "a b/c", ' ', '+', "prefix:a+b%2Fc"},
      {"reserved bytes", "?#%+&=:@", ' ', '+', "prefix:%3F%23%25%2B%26%3D%3A%40"},
      {"controls, NUL and high bytes", std::string("\t\0\x7f\xc3\xa9", 5), ' ', '+', "prefix:%09%00%7F%C3%A9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = "prefix:";
    device::AppendPercentEncoded(out, c.text, c.from, c.to);
    EXPECT_EQ(out, c.want);
  }
}

}  // namespace
