// Tests of the profiles column pass over rows and an expanded listing, without a device or a
// workbook: which row each listed server fills, by its partition, folder and name.
#include "ltm/profiles_pass.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// A server as both listings name it: partition, folder, name.
struct Name {
  // The brace lists in the cases fill these three in order, as in {"T", "app1", "serviceMain"};
  // all are strings, so swapping two of them would still compile.
  std::string partition;
  std::string folder;
  std::string name;
};

// A listed server with its profile names in order. An empty list is a server without profiles,
// which sets its row's text to "".
struct Listed {
  Name name;
  std::vector<std::string> profiles;
};

// Each row starts with a marker text, so a row that was left alone can be told from one that was
// set to the empty text.
std::vector<ltm::InventoryRow> Rows(const std::vector<Name>& names) {
  std::vector<ltm::InventoryRow> rows;
  for (const Name& n : names) {
    ltm::InventoryRow& row = rows.emplace_back();
    row.partition = n.partition;
    row.sub_path = n.folder;
    row.name = n.name;
    row.profiles = "(before)";
  }
  return rows;
}

// Profiles keep their order, which the joined text in the row follows. Each gets the same second
// value, "all", and no expected text contains it.
std::vector<device::VirtualServer> Listing(const std::vector<Listed>& listed) {
  std::vector<device::VirtualServer> servers;
  for (const Listed& l : listed) {
    device::VirtualServer& server = servers.emplace_back();
    server.partition = l.name.partition;
    server.subPath = l.name.folder;
    server.name = l.name.name;
    for (const std::string& profile : l.profiles) server.profilesReference.items.push_back({profile, "all"});
  }
  return servers;
}

// Two names that are equal in their first 32767 bytes, the most a cell holds.
const std::string kLong = std::string(32767, 'v') + "-one";
// The twins differ only in their last three characters, past that limit. If names were compared as
// cut to a cell's size, the two would look the same, and a swapped listing would give each row the
// other's profiles.
const std::string kLongTwin = std::string(32767, 'v') + "-two";

// The cases fix the matching rule: a server fills the row at its own position if that row names
// it, otherwise the one row elsewhere that does. With two such rows away from its position it
// fills neither, since nothing tells which one is meant.
TEST(FillProfiles, EachServerFillsTheRowThatNamesIt) {
  struct Case {
    const char* name;
    std::vector<Name> rows;
    std::vector<Listed> listing;
    std::vector<std::string> profiles;  // of each row afterwards
    // Listed servers that have at least one row, not rows filled: the server with two rows away
    // from its position counts as 1 though no row changes.
    std::size_t named;
  };
  // Profile names are joined by one blank, so "", "tcp", "" becomes " tcp ". Partition, folder and
  // name are compared one by one: joined by slashes, the three spellings of T/app1/serviceMain
  // would be equal, and partition and name joined by a NUL would make a\0b with c equal to a with
  // b\0c. The s suffix keeps the NULs inside the strings; without it they would end at the first
  // one.
  const Case cases[] = {
      {"same list: by position",
       {{"Common", "", "a"}, {"Common", "", "b"}, {"Common", "", "c"}},
       {{{"Common", "", "a"}, {}},
        {{"Common", "", "b"}, {"http"}},
        {{"Common", "", "c"}, {"http", "clientssl", "tcp"}}},
       {"", "http", "http clientssl tcp"},
       3},
      {"empty profile names keep their blanks",
       {{"Common", "", "a"}},
       {{{"Common", "", "a"}, {"", "tcp", ""}}},
       {" tcp "},
       1},
      {"a server created since has no row; the others move down",
       {{"Common", "", "a"}, {"Common", "", "b"}},
       {{{"Common", "", "new"}, {"fastL4"}}, {{"Common", "", "a"}, {"http"}}, {{"Common", "", "b"}, {"udp"}}},
       {"http", "udp"},
       2},
      {"a server deleted since: the others move up",
       {{"Common", "", "a"}, {"Common", "", "b"}, {"Common", "", "c"}},
       {{{"Common", "", "a"}, {"http"}}, {{"Common", "", "c"}, {"udp"}}},
       {"http", "(before)", "udp"},
       2},
      {"application servers of one name in two folders, the first deleted before them",
       {{"Common", "", "gone"}, {"T", "app1", "serviceMain"}, {"T", "app2", "serviceMain"}},
       {{{"T", "app1", "serviceMain"}, {"http", "tcp"}}, {{"T", "app2", "serviceMain"}, {"udp"}}},
       {"(before)", "http tcp", "udp"},
       2},
      {"application servers of one name in two folders, listed the other way round",
       {{"T", "app1", "serviceMain"}, {"T", "app2", "serviceMain"}},
       {{{"T", "app2", "serviceMain"}, {"udp"}}, {{"T", "app1", "serviceMain"}, {"http"}}},
       {"http", "udp"},
       2},
      {"a folder is not part of the name",
       {{"T", "app1", "serviceMain"}},
       {{{"T", "", "app1/serviceMain"}, {"http"}}, {{"T/app1", "", "serviceMain"}, {"tcp"}}},
       {"(before)"},
       0},
      {"NULs inside names: partition a\\0b with c is not partition a with b\\0c",
       {{"a\0b"s, "", "c"}, {"a", "", "b\0c"s}},
       {{{"a", "", "b\0c"s}, {"http"}}, {{"a\0b"s, "", "c"}, {"tcp"}}},
       {"tcp", "http"},
       2},
      {"names equal in their first 32767 bytes, listed the other way round",
       {{"Common", "", kLong}, {"Common", "", kLongTwin}},
       {{{"Common", "", kLongTwin}, {"udp"}}, {{"Common", "", kLong}, {"http"}}},
       {"http", "udp"},
       2},
      {"one row names a server twice: the one at its position",
       {{"Common", "", "twin"}, {"Common", "", "twin"}},
       {{{"Common", "", "other"}, {"tcp"}}, {{"Common", "", "twin"}, {"http"}}},
       {"(before)", "http"},
       1},
      {"two rows name a server away from its position: neither, though it has rows",
       {{"Common", "", "a"}, {"Common", "", "twin"}, {"Common", "", "twin"}},
       {{{"Common", "", "twin"}, {"http"}}},
       {"(before)", "(before)", "(before)"},
       1},
      {"a longer listing: servers past the rows have none",
       {{"Common", "", "a"}},
       {{{"Common", "", "a"}, {"http"}}, {{"Common", "", "b"}, {"tcp"}}},
       {"http"},
       1},
      {"no listed server has a row", {{"Common", "", "a"}}, {{{"Other", "", "a"}, {"http"}}}, {"(before)"}, 0},
      {"an empty listing", {{"Common", "", "a"}}, {}, {"(before)"}, 0},
      {"no rows", {}, {{{"Common", "", "a"}, {"http"}}}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows are filled in place, so they are built anew for each case.
    std::vector<ltm::InventoryRow> rows = Rows(c.rows);
    const std::vector<device::VirtualServer> servers = Listing(c.listing);
    EXPECT_EQ(ltm::FillProfiles(rows, servers), c.named);
    std::vector<std::string> profiles;
    profiles.reserve(rows.size());
    for (const ltm::InventoryRow& row : rows) profiles.push_back(row.profiles);
    // Comparing whole vectors also checks that the pass neither added nor removed a row.
    EXPECT_EQ(profiles, c.profiles);
  }
}

}  // namespace
