// Tests of the URL pieces made from names: percent-encoding (the bytes that stay, the one
// substituted byte, the rest as %HH), a full path as one request path segment, and query strings.
#include "device/url.hpp"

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

TEST(EncodeQuery, EncodesKeysAndValuesInOrder) {
  struct Case {
    const char* name;
    device::QueryParameters parameters;
    const char* want;
  };
  const Case cases[] = {
      {"none", {}, ""},
      {"expanded subcollections", {{"expandSubcollections", {"true"}}}, "expandSubcollections=true"},
      {"keys ascending", {{"b", {"2"}}, {"a", {"1"}}, {"B", {"3"}}}, "B=3&a=1&b=2"},
      {"one pair per value in order", {{"k", {"z", "a", "z"}}}, "k=z&k=a&k=z"},
      {"no values, no pair", {{"a", {}}, {"b", {"1"}}}, "b=1"},
      {"empty value", {{"a", {""}}}, "a="},
      {"unreserved stay", {{"A-z_0.9~", {"a-Z_9.0~"}}}, "A-z_0.9~=a-Z_9.0~"},
      {"blank becomes plus", {{"a b", {"c d"}}}, "a+b=c+d"},
      {"reserved bytes", {{"$select", {"name,pool&x=y?#/+%"}}}, "%24select=name%2Cpool%26x%3Dy%3F%23%2F%2B%25"},
      {"controls and UTF-8", {{"k", {"\t\n\x7f\xc3\xa9"}}}, "k=%09%0A%7F%C3%A9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(device::EncodeQuery(c.parameters), c.want);
  }
}

}  // namespace
