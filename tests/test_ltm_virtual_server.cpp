// Tests of the row record: path segments, joins, flattening a device virtual server, its sheet.
#include "ltm/virtual_server.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The result is the text after the last slash, or the whole text when there is none. A trailing
// slash therefore gives an empty name: "/part1/" yields "".
TEST(VirtualServer, StringSplitSubString) {
  struct Case {
    const char* name;
    std::string_view src;
    std::string_view want;
  };
  const Case cases[] = {
      {"partition path", "/part1/pool_a", "pool_a"},
      {"folder path", "/part1/f1/pool_a", "pool_a"},
      {"no slash", "pool_a", "pool_a"},
      {"trailing slash", "/part1/", ""},
      {"empty", "", ""},
      {"only a slash", "/", ""},
      {"double slash", "a//b", "b"},
      {"destination", "/part1/192.0.2.10:443", "192.0.2.10:443"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ltm::StringSplitSubString(c.src), c.want);
  }
}

// Items are joined with one blank between neighbours and none at the ends. An empty item keeps its
// place, so {"a", "", "b"} gives two blanks in a row, and blanks inside items are left as they
// are.
TEST(VirtualServer, SliceToString) {
  struct Case {
    const char* name;
    std::vector<std::string> src;
    std::string_view want;
  };
  const Case cases[] = {
      {"three items", {"a", "b", "c"}, "a b c"},
      {"one item", {"a"}, "a"},
      {"no items", {}, ""},
      {"empty item keeps its blank", {"a", "", "b"}, "a  b"},
      {"items not trimmed", {" a", "b "}, " a b "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ltm::SliceToString(c.src), c.want);
  }
}

// Reads the row through the member pointers that Fields() lists, so the texts come out in that
// list's order. Comparing the whole vector then checks the number and order of the columns as well
// as their values.
std::vector<std::string> Columns(const ltm::VirtualServer& row) {
  std::vector<std::string> texts;
  for (const auto& field : ltm::VirtualServer::Fields()) texts.push_back(row.*field.value);
  return texts;
}

// The base record that the cases alter. Destination, pool, rule and snat pool are full paths, so a
// conversion that forgets to shorten one of the first three shows up in the row.
device::VirtualServer FullServer() {
  device::VirtualServer s;
  s.name = "vs_web";
  s.partition = "part1";
  s.destination = "/part1/192.0.2.10:443";
  s.description = "front door";
  s.source = "0.0.0.0/0";
  s.ipProtocol = "tcp";
  s.pool = "/part1/pool_web";
  s.rules = {"/Common/r1"};
  s.sourceAddressTranslation = {"snat", "/part1/snat_pool"};
  s.profilesReference.items = {{"http", "all"}};
  return s;
}

TEST(VirtualServer, StructToStruct) {
  struct Case {
    const char* name;
    // A plain function pointer is enough here because the lambdas in the table capture nothing.
    void (*change)(device::VirtualServer&);
    std::string snatpool;
    std::vector<std::string> members;
    std::vector<std::string> want;  // columns A to L
  };
  // The snat pool and the members come from the arguments, not from the record: the record's own
  // "/part1/snat_pool" never appears in a row, and "/part1/sp" passed as an argument is kept
  // whole. The seventh text, profiles, is empty in all cases although FullServer has a profile
  // item.
  const Case cases[] = {
      {"full record", [](device::VirtualServer&) {}, "snat_pool", {"192.0.2.21:80", "192.0.2.22:80"},
       {"part1", "vs_web", "192.0.2.10:443", "front door", "0.0.0.0/0", "tcp", "", "pool_web",
        "192.0.2.21:80 192.0.2.22:80", "snat", "snat_pool", "r1"}},
      {"no pool, members, snat pool or rules",
       [](device::VirtualServer& s) {
         s.pool.clear();
         s.rules.clear();
       }, "", {},
       {"part1", "vs_web", "192.0.2.10:443", "front door", "0.0.0.0/0", "tcp", "", "", "", "snat", "", ""}},
      {"empty record", [](device::VirtualServer& s) { s = {}; }, "", {},
       {"", "", "", "", "", "", "", "", "", "", "", ""}},
      {"source never shortened", [](device::VirtualServer& s) { s.source = "/p/10.0.0.0/8"; }, "", {},
       {"part1", "vs_web", "192.0.2.10:443", "front door", "/p/10.0.0.0/8", "tcp", "", "pool_web", "", "snat", "", "r1"}},
      {"snat pool name stored as given", [](device::VirtualServer&) {}, "/part1/sp", {"m"},
       {"part1", "vs_web", "192.0.2.10:443", "front door", "0.0.0.0/0", "tcp", "", "pool_web", "m", "snat", "/part1/sp", "r1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new record for each case keeps one case's change from reaching the next.
    device::VirtualServer server = FullServer();
    c.change(server);
    EXPECT_EQ(Columns(ltm::StructToStruct(server, c.snatpool, c.members)), c.want);
  }
}

// Every rule is shortened to its name before the join, so no rule is lost.
TEST(VirtualServer, IRules) {
  struct Case {
    const char* name;
    std::vector<std::string> rules;
    std::string_view want;
  };
  // Paths and bare names may be mixed in any order. Shortening after the join would cut "/part1/r1
  // /part1/r2" at its last slash and leave just "r2", where "r1 r2" is wanted.
  const Case cases[] = {
      {"one path", {"/part1/r1"}, "r1"},
      {"two paths", {"/part1/r1", "/part1/r2"}, "r1 r2"},
      {"two names", {"r1", "r2"}, "r1 r2"},
      {"path then name", {"/part1/r1", "r2"}, "r1 r2"},
      {"name then folder path", {"r1", "/part1/f/r2"}, "r1 r2"},
      {"no rules", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device::VirtualServer server = FullServer();
    server.rules = c.rules;
    EXPECT_EQ(ltm::StructToStruct(server, "", {}).IRules, c.want);
  }
}

// The written sheet: the column titles in row 1, then each row's twelve texts in columns A to L.
TEST(VirtualServer, SheetRowsWithHeader) {
  // The first row comes from the conversion; the second has a different letter in each field, so
  // two swapped columns cannot go unnoticed.
  const std::vector<ltm::VirtualServer> rows = {
      ltm::StructToStruct(FullServer(), "snat_pool", std::vector<std::string>{"192.0.2.21:80"}),
      ltm::VirtualServer{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"},
  };
  const workbook::Workbook book = ltm::WriteXlsx("Sheet1", rows);
  const std::vector<std::vector<std::string>> want = {
      {"partition", "virtualservername", "destination", "description", "source", "vs_ip_protocol", "profiles",
       "pool_name", "pool_members", "snat_type", "snat_pool", "irules"},
      {"part1", "vs_web", "192.0.2.10:443", "front door", "0.0.0.0/0", "tcp", "", "pool_web", "192.0.2.21:80", "snat",
       "snat_pool", "r1"},
      {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"},
  };
  for (std::size_t i = 0; i < want.size(); ++i) {
    for (std::size_t j = 0; j < 12; ++j) {
      // Builds the cell name from zero-based indexes: i = 0, j = 0 gives "A1" and i = 2, j = 11
      // gives "L3". One letter suffices for twelve columns.
      const std::string cell = std::string(1, static_cast<char>('A' + j)) + std::to_string(i + 1);
      SCOPED_TRACE(cell);
      EXPECT_EQ(book.CellText("Sheet1", cell), want[i][j]);
    }
  }
  // M1 and A4 lie just outside the twelve columns and three rows. They must be absent, which
  // differs from G2, where an empty text is expected.
  EXPECT_EQ(book.CellText("Sheet1", "M1"), std::nullopt);
  EXPECT_EQ(book.CellText("Sheet1", "A4"), std::nullopt);
}

}  // namespace
