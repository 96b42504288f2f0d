// Tests of the option set: parsing rules, messages, value places, usage text and %q quoting.
#include "flags/flag_set.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Kind = flags::ParseOutcome::Kind;

// Targets of the options. The set keeps pointers to these strings, so a Values must outlive its
// set and stay where it is.
struct Values {
  std::string a, u, p, f;
};

// The same four options as the program, declared in the same order, on local strings.
flags::FlagSet FourOptions(Values& v) {
  flags::FlagSet set("prog");
  set.StringVar(&v.a, "a", "10.0.0.1", "Host ip address.");
  set.StringVar(&v.u, "u", "admin", "username to login to the host.");
  // Marks the value as secret, which is what makes error messages cut off text glued to this
  // option's name. The empty default also keeps "(default ...)" out of its usage entry.
  set.StringVar(&v.p, "p", "", "Password to login to the host.", flags::Value::kSecret);
  set.StringVar(&v.f, "f", "/tmp/ltm.xlsx", "Specifies an alternative configuration file.");
  return set;
}

// Options are handled from left to right, and parsing ends at the first error, help request or
// non-option word. Values set before that point stay set: "-a h --p" fails for want of a value,
// yet a is already "h".
TEST(FlagSet, Parse) {
  struct Case {
    const char* name;
    std::vector<std::string_view> words;
    Kind kind;
    std::string message;
    std::string a, u, p, f;
  };
  // An option without "=" takes the next word whatever it looks like, so "-u -p" sets u to "-p".
  // Otherwise the first "=" splits the word: "-p=a=b" gives "a=b", and "-p=" gives an empty value,
  // not a missing one. Messages about a name show it with one dash however many were typed, and
  // leave out the value: "--xyz=1" is reported as "-xyz".
  const Case cases[] = {
      {"no words keeps the defaults", {}, Kind::kOk, "", "10.0.0.1", "admin", "", "/tmp/ltm.xlsx"},
      {"separate value", {"-u", "name"}, Kind::kOk, "", "10.0.0.1", "name", "", "/tmp/ltm.xlsx"},
      {"two dashes and equals", {"--u=name"}, Kind::kOk, "", "10.0.0.1", "name", "", "/tmp/ltm.xlsx"},
      {"one dash and equals", {"-u=name"}, Kind::kOk, "", "10.0.0.1", "name", "", "/tmp/ltm.xlsx"},
      {"two dashes, separate value", {"--f", "/x.xlsx"}, Kind::kOk, "", "10.0.0.1", "admin", "", "/x.xlsx"},
      {"all four", {"-a", "h", "-u", "n", "-p", "s", "-f", "w.xlsx"}, Kind::kOk, "", "h", "n", "s", "w.xlsx"},
      {"value that looks like an option", {"-u", "-p"}, Kind::kOk, "", "10.0.0.1", "-p", "", "/tmp/ltm.xlsx"},
      {"empty value after equals", {"-p="}, Kind::kOk, "", "10.0.0.1", "admin", "", "/tmp/ltm.xlsx"},
      {"empty separate value", {"-u", ""}, Kind::kOk, "", "10.0.0.1", "", "", "/tmp/ltm.xlsx"},
      {"value holding equals", {"-p=a=b"}, Kind::kOk, "", "10.0.0.1", "admin", "a=b", "/tmp/ltm.xlsx"},
      {"last one wins", {"-u", "one", "-u=two"}, Kind::kOk, "", "10.0.0.1", "two", "", "/tmp/ltm.xlsx"},
      {"non-option ends parsing", {"extra", "-u", "name"}, Kind::kOk, "", "10.0.0.1", "admin", "", "/tmp/ltm.xlsx"},
      {"double dash ends parsing", {"--", "-u", "name"}, Kind::kOk, "", "10.0.0.1", "admin", "", "/tmp/ltm.xlsx"},
      {"lone dash ends parsing", {"-", "-u", "name"}, Kind::kOk, "", "10.0.0.1", "admin", "", "/tmp/ltm.xlsx"},
      {"words after the end are not read", {"-u", "n", "x", "-y"}, Kind::kOk, "", "10.0.0.1", "n", "", "/tmp/ltm.xlsx"},
      {"-h", {"-h"}, Kind::kHelp, "", "10.0.0.1", "admin", "", "/tmp/ltm.xlsx"},
      {"-help", {"-help"}, Kind::kHelp, "", "10.0.0.1", "admin", "", "/tmp/ltm.xlsx"},
      {"--h", {"--h"}, Kind::kHelp, "", "10.0.0.1", "admin", "", "/tmp/ltm.xlsx"},
      {"--help", {"--help"}, Kind::kHelp, "", "10.0.0.1", "admin", "", "/tmp/ltm.xlsx"},
      {"help with a value", {"-h=1"}, Kind::kHelp, "", "10.0.0.1", "admin", "", "/tmp/ltm.xlsx"},
      {"help after an option", {"-u", "n", "-h", "-x"}, Kind::kHelp, "", "10.0.0.1", "n", "", "/tmp/ltm.xlsx"},
      {"undeclared",
       {"-x"},
       Kind::kError,
       "flag provided but not defined: -x",
       "10.0.0.1",
       "admin",
       "",
       "/tmp/ltm.xlsx"},
      {"letter case counts",
       {"-A", "h"},
       Kind::kError,
       "flag provided but not defined: -A",
       "10.0.0.1",
       "admin",
       "",
       "/tmp/ltm.xlsx"},
      {"undeclared name without its value",
       {"--xyz=1"},
       Kind::kError,
       "flag provided but not defined: -xyz",
       "10.0.0.1",
       "admin",
       "",
       "/tmp/ltm.xlsx"},
      {"-H is not help",
       {"-H"},
       Kind::kError,
       "flag provided but not defined: -H",
       "10.0.0.1",
       "admin",
       "",
       "/tmp/ltm.xlsx"},
      {"missing value", {"-u"}, Kind::kError, "flag needs an argument: -u", "10.0.0.1", "admin", "", "/tmp/ltm.xlsx"},
      {"missing value after others",
       {"-a", "h", "--p"},
       Kind::kError,
       "flag needs an argument: -p",
       "h",
       "admin",
       "",
       "/tmp/ltm.xlsx"},
      {"three dashes", {"---u"}, Kind::kError, "bad flag syntax: ---u", "10.0.0.1", "admin", "", "/tmp/ltm.xlsx"},
      {"equals first", {"-=x"}, Kind::kError, "bad flag syntax: -=x", "10.0.0.1", "admin", "", "/tmp/ltm.xlsx"},
      {"two dashes then equals",
       {"--=x"},
       Kind::kError,
       "bad flag syntax: --=x",
       "10.0.0.1",
       "admin",
       "",
       "/tmp/ltm.xlsx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh set of strings for each case, so no value carries over from the case before.
    Values v;
    flags::FlagSet set = FourOptions(v);
    const flags::ParseOutcome outcome = set.Parse(c.words);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.message, c.message);
    // The four values are compared after help and errors too, which pins what a stopped parse
    // leaves behind.
    EXPECT_EQ(v.a, c.a);
    EXPECT_EQ(v.u, c.u);
    EXPECT_EQ(v.p, c.p);
    EXPECT_EQ(v.f, c.f);
  }
}

// An error message shows no more of the command line than it names: never what follows the
// secret option's name in an undeclared option or a word of bad syntax (a password glued to -p),
// and every word it shows safe for a terminal, on one line.
TEST(FlagSet, ErrorMessagesShowNoSecretAndNoControl) {
  struct Case {
    const char* name;
    std::string word;
    std::string message;
  };
  const Case cases[] = {
      {"password glued to -p", "-pS3cr3t-Pw", "flag provided but not defined: -p"},
      {"password glued to --p", "--pS3cr3t", "flag provided but not defined: -p"},
      {"glued, then equals", "-pS3cr3t=x", "flag provided but not defined: -p"},
      {"glued, with a control", "-pS3\x1b[2J", "flag provided but not defined: -p"},
      {"other names whole", "-xS3cr3t", "flag provided but not defined: -xS3cr3t"},
      {"letter case counts", "-Pw", "flag provided but not defined: -Pw"},
      {"escape sequences", "-\x1b]0;owned\x07\x1b[2J", R"(flag provided but not defined: -\x1b]0;owned\x07\x1b[2J)"},
      {"C1 control in UTF-8",
       "-x\xc2\x9b"
       "2J",
       R"(flag provided but not defined: -x\u009b2J)"},
      {"C1 byte outside UTF-8",
       "-x\x9b"
       "2J",
       R"(flag provided but not defined: -x\x9b2J)"},
      // NOLINTBEGIN(misc-misleading-bidirectional): words left reordered are what these cases escape
      {"reordering character", "-x\xe2\x80\xaey", R"(flag provided but not defined: -x\u202ey)"},
      {"tab", "-x\ty", R"(flag provided but not defined: -x\x09y)"},
      {"newline", "-x\ny", "flag provided but not defined: -x y"},
      {"bad syntax", "---\x1b[2J\xe2\x81\xa6", R"(bad flag syntax: ---\x1b[2J\u2066)"},
      // NOLINTEND(misc-misleading-bidirectional)
      {"bad syntax, password glued to ---p", "---pS3cr3t", "bad flag syntax: ---p"},
      {"bad syntax, ---p=", "---p=S3cr3t", "bad flag syntax: ---p"},
      {"bad syntax, ---p alone", "---p", "bad flag syntax: ---p"},
      {"bad syntax, other names whole", "---uS3cr3t", "bad flag syntax: ---uS3cr3t"},
      {"bad syntax, equals first", "-=pS3cr3t", "bad flag syntax: -=pS3cr3t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Values v;
    flags::FlagSet set = FourOptions(v);
    // The view points into the case's own string, which lives through the whole loop.
    const std::vector<std::string_view> words{c.word};
    const flags::ParseOutcome outcome = set.Parse(words);
    EXPECT_EQ(outcome.kind, Kind::kError);
    EXPECT_EQ(outcome.message, c.message);
  }
}

// Parse also reports where each value stands on the command line: the index of its word, the
// offset in that word and the length. For "--p=s22" as word 4 the place is offset 4, after "--p=",
// and length 3.
TEST(FlagSet, ValuePlaces) {
  struct Case {
    const char* name;
    std::vector<std::string_view> words;
    // In order of appearance. The name has no dashes, and a repeated option has an entry for each
    // occurrence, though only its last value is kept in the string.
    std::vector<flags::ValuePlace> places;
  };
  const Case cases[] = {
      {"separate word", {"-p", "secret"}, {{"p", 1, 0, 6}}},
      {"one dash, equals", {"-p=secret"}, {{"p", 0, 3, 6}}},
      {"two dashes, equals", {"--p=secret"}, {{"p", 0, 4, 6}}},
      {"empty after equals", {"-p="}, {{"p", 0, 3, 0}}},
      {"every occurrence in order",
       {"-u", "n", "-p", "s1", "--p=s22"},
       {{"u", 1, 0, 1}, {"p", 3, 0, 2}, {"p", 4, 4, 3}}},
      {"not past the end of parsing", {"-p", "s", "--", "-p", "t"}, {{"p", 1, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Values v;
    flags::FlagSet set = FourOptions(v);
    const flags::ParseOutcome outcome = set.Parse(c.words);
    ASSERT_EQ(outcome.kind, Kind::kOk);
    // Checked before the loop, which indexes both lists by the expected size and would otherwise
    // read past the end of a shorter result.
    ASSERT_EQ(outcome.values.size(), c.places.size());
    for (std::size_t i = 0; i < c.places.size(); ++i) {
      EXPECT_EQ(outcome.values[i].name, c.places[i].name);
      EXPECT_EQ(outcome.values[i].word, c.places[i].word);
      EXPECT_EQ(outcome.values[i].offset, c.places[i].offset);
      EXPECT_EQ(outcome.values[i].length, c.places[i].length);
    }
  }
}

// The usage is sorted by name, not by declaration: the options are declared as a, u, p, f and q
// but listed as a, f, p, q, u.
TEST(FlagSet, UsageListsOptionsByNameWithQuotedDefaults) {
  Values v;
  flags::FlagSet set = FourOptions(v);
  // Shares its string with -a, yet the usage shows a different default for each, so defaults are
  // kept apart from the strings they fill. The quotes and newline in this one come out escaped,
  // which keeps the entry on one line.
  set.StringVar(&v.a, "q", "say \"hi\"\n", "Quoted.");
  EXPECT_EQ(set.Usage(),
            "Usage of prog:\n"
            "  -a string\n"
            "    \tHost ip address. (default \"10.0.0.1\")\n"
            "  -f string\n"
            "    \tSpecifies an alternative configuration file. (default \"/tmp/ltm.xlsx\")\n"
            "  -p string\n"
            "    \tPassword to login to the host.\n"
            "  -q string\n"
            "    \tQuoted. (default \"say \\\"hi\\\"\\n\")\n"
            "  -u string\n"
            "    \tusername to login to the host. (default \"admin\")\n");
}

// The program's name is the one word of the command line in the usage text: safe for a terminal,
// on the header's line.
TEST(FlagSet, UsageHeaderShowsTheProgramSafely) {
  std::string value;
  // The path is shown whole, not cut to its last part. The same escaping as in error messages
  // applies: the newline becomes a blank and the tab \x09, so the colon still ends the header's
  // single line.
  flags::FlagSet set("/tmp/\x1b]0;owned\x07\xe2\x80\xaeprog\n\t");
  set.StringVar(&value, "a", "", "Help.");
  EXPECT_EQ(set.Usage(),
            "Usage of /tmp/\\x1b]0;owned\\x07\\u202eprog \\x09:\n"
            "  -a string\n"
            "    \tHelp.\n");
}

}  // namespace
