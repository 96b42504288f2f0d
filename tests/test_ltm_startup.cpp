// Tests of start-up: the four options on the settings, the usage text, and password masking.
#include "ltm/startup.hpp"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ltm/settings.hpp"
#include "support/usage.hpp"

namespace {

using Kind = flags::ParseOutcome::Kind;

// Each case parses into settings that hold "stale" in all four fields, so a field that neither the
// declaration nor the parse overwrites fails the test. The words leave out the program name, which
// DeclareOptions receives separately.
TEST(Startup, OptionsFillTheSettings) {
  struct Case {
    const char* name;
    std::vector<std::string_view> words;
    std::string host, user, password, file;
  };
  // An option takes the next word as its value whatever it looks like: in {"-u", "-p"} the second
  // word becomes the user and the password stays empty. An empty value still counts as given, so
  // "-f" followed by "" yields an empty file, not the default path.
  const Case cases[] = {
      {"defaults", {}, "192.168.1.245", "admin", "", "/tmp/ltm.xlsx"},
      {"each option",
       {"-a", "10.1.1.1", "-u", "ops", "-p", "pw", "-f", "/w/out.xlsx"},
       "10.1.1.1",
       "ops",
       "pw",
       "/w/out.xlsx"},
      {"equals forms", {"--a=h:8443", "--u=name", "-p=", "-f=x.xlsm"}, "h:8443", "name", "", "x.xlsm"},
      {"values kept as given", {"-a", " 1.2.3.4 ", "-f", ""}, " 1.2.3.4 ", "admin", "", ""},
      {"-u takes -p as its value", {"-u", "-p"}, "192.168.1.245", "-p", "", "/tmp/ltm.xlsx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ltm::Settings settings{"stale", "stale", "stale", "stale"};
    const flags::ParseOutcome outcome = ltm::DeclareOptions("ltm-export", settings).Parse(c.words);
    EXPECT_EQ(outcome.kind, Kind::kOk);
    EXPECT_EQ(settings.host, c.host);
    EXPECT_EQ(settings.user, c.user);
    EXPECT_EQ(settings.password, c.password);
    EXPECT_EQ(settings.file, c.file);
  }
}

TEST(Startup, UsageText) {
  ltm::Settings settings;
  EXPECT_EQ(ltm::DeclareOptions("/usr/bin/ltm-export", settings).Usage(),
            testing_support::ExpectedUsage("/usr/bin/ltm-export"));
}

TEST(Startup, MaskPasswordValues) {
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    std::vector<std::string> masked;
  };
  // A mask has the length of its value: "se=cret" gives seven x's, since the first equals sign
  // alone ends the name. What is masked follows the parse, not the spelling: after "-a" the word
  // "-p" is a host and stays.
  const Case cases[] = {
      {"separate word", {"ltm-export", "-p", "secret", "-u", "me"}, {"ltm-export", "-p", "xxxxxx", "-u", "me"}},
      {"one dash, equals", {"ltm-export", "-p=secret"}, {"ltm-export", "-p=xxxxxx"}},
      {"two dashes, equals", {"ltm-export", "--p=se=cret"}, {"ltm-export", "--p=xxxxxxx"}},
      {"every occurrence", {"e", "-p", "one", "--p", "two", "-p=three"}, {"e", "-p", "xxx", "--p", "xxx", "-p=xxxxx"}},
      {"empty value", {"e", "-p=", "-p", ""}, {"e", "-p=", "-p", ""}},
      {"other values untouched", {"e", "-u", "secret", "-a", "-p"}, {"e", "-u", "secret", "-a", "-p"}},
      {"value equal to the option name", {"e", "-p", "-p"}, {"e", "-p", "xx"}},
      {"nothing after the end of parsing", {"e", "-p", "s", "--", "-p", "t"}, {"e", "-p", "x", "--", "-p", "t"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The strings back to back in one block, as the kernel lays out a process's arguments.
    std::string block;
    for (const std::string& word : c.argv) block.append(word).push_back('\0');
    std::vector<char*> argv;
    // Pointers are taken once the block is complete, because appending could move its bytes. An
    // empty word still occupies its terminator and so gets its own pointer.
    for (std::size_t at = 0; at < block.size(); at += std::strlen(&block[at]) + 1) argv.push_back(&block[at]);
    argv.push_back(nullptr);

    // Skips the program name in front and the null pointer at the end.
    std::vector<std::string_view> words(argv.begin() + 1, argv.end() - 1);
    ltm::Settings settings;
    const flags::ParseOutcome outcome = ltm::DeclareOptions(argv[0], settings).Parse(words);
    ASSERT_EQ(outcome.kind, Kind::kOk);
    ltm::MaskPasswordValues(argv.data(), outcome.values);

    std::string expected;
    for (const std::string& word : c.masked) expected.append(word).push_back('\0');
    // Comparing the whole block, terminators included, also catches a write beyond a value's end.
    EXPECT_EQ(block, expected);
  }
}

}  // namespace
