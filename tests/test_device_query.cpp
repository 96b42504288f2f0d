// Tests of the query string encoding of listing requests.
#include "device/query.hpp"

#include <gtest/gtest.h>

namespace {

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
