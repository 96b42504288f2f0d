// Tests of the inventory row: path segments, joins, flattening a device virtual server.
#include "ltm/inventory_row.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(InventoryRow, LastPathSegment) {
  struct Case {
    const char* name;
    std::string_view src;
    std::string_view want;
  };
  // The result is whatever follows the last slash, or the whole text if there is none. A trailing
  // slash therefore gives an empty name and does not fall back to the segment before it: "/part1/"
  // gives "", not "part1". A destination keeps its port, since the colon does not divide segments.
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
    EXPECT_EQ(ltm::LastPathSegment(c.src), c.want);
  }
}

TEST(InventoryRow, JoinWithBlanks) {
  struct Case {
    const char* name;
    std::vector<std::string> src;
    std::string_view want;
  };
  // One blank goes between neighbours and none at the ends, whatever the items hold. An empty item
  // is not skipped, so "a", "" and "b" come out with two blanks in a row.
  const Case cases[] = {
      {"three items", {"a", "b", "c"}, "a b c"},
      {"one item", {"a"}, "a"},
      {"no items", {}, ""},
      {"empty item keeps its blank", {"a", "", "b"}, "a  b"},
      {"items not trimmed", {" a", "b "}, " a b "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ltm::JoinWithBlanks(c.src), c.want);
  }
}

// The fields are named here one by one in the order of columns A to L, so a mismatch shows up at
// its column's place in the list.
std::vector<std::string> FlatColumns(const ltm::InventoryRow& row) {
  return {row.partition, row.name,      row.destination,  row.description, row.source,    row.ip_protocol,
          row.profiles,  row.pool_name, row.pool_members, row.snat_type,   row.snat_pool, row.irules};
}

// Sets every field that the rows below draw on, so that each case need only change what it is
// about.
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
  // The path here is not what fills the snat_pool column: that name is handed to
  // FlattenVirtualServer as an argument.
  s.sourceAddressTranslation = {"snat", "/part1/snat_pool"};
  // The server has a profile, yet the expected profiles column is empty in every case; flattening
  // does not take profiles from this list.
  s.profilesReference.items = {{"http", "all"}};
  return s;
}

TEST(InventoryRow, FlattenVirtualServer) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, as the lambdas below capture nothing.
    void (*change)(device::VirtualServer&);
    std::string snat_pool;
    std::vector<std::string> members;
    std::vector<std::string> want;  // columns A to L
  };
  const Case cases[] = {
      {"full record",
       [](device::VirtualServer&) {},
       "snat_pool",
       {"192.0.2.21:80", "192.0.2.22:80"},
       {"part1", "vs_web", "192.0.2.10:443", "front door", "0.0.0.0/0", "tcp", "", "pool_web",
        "192.0.2.21:80 192.0.2.22:80", "snat", "snat_pool", "r1"}},
      {"no pool, members, snat pool or rules",
       [](device::VirtualServer& s) {
         s.pool.clear();
         s.rules.clear();
       },
       "",
       {},
       {"part1", "vs_web", "192.0.2.10:443", "front door", "0.0.0.0/0", "tcp", "", "", "", "snat", "", ""}},
      {"empty record",
       [](device::VirtualServer& s) { s = {}; },
       "",
       {},
       {"", "", "", "", "", "", "", "", "", "", "", ""}},
      {"source never shortened",
       [](device::VirtualServer& s) { s.source = "/p/10.0.0.0/8"; },
       "",
       {},
       {"part1", "vs_web", "192.0.2.10:443", "front door", "/p/10.0.0.0/8", "tcp", "", "pool_web", "", "snat", "",
        "r1"}},
      {"snat pool name stored as given",
       [](device::VirtualServer&) {},
       "/part1/sp",
       {"m"},
       {"part1", "vs_web", "192.0.2.10:443", "front door", "0.0.0.0/0", "tcp", "", "pool_web", "m", "snat", "/part1/sp",
        "r1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case changes a fresh server, so what one case clears is back for the next.
    device::VirtualServer server = FullServer();
    c.change(server);
    EXPECT_EQ(FlatColumns(ltm::FlattenVirtualServer(server, c.snat_pool, c.members)), c.want);
  }
}

// Every rule is shortened to its name before the join, so no rule is lost.
TEST(InventoryRow, IRules) {
  struct Case {
    const char* name;
    std::vector<std::string> rules;
    std::string_view want;
  };
  // Names and paths may be mixed in either order. Cutting after the join instead would turn
  // "/part1/r1 /part1/r2" into "r2" and lose the first rule.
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
    // The snat pool and members are left empty, as they have no bearing on this column.
    EXPECT_EQ(ltm::FlattenVirtualServer(server, "", {}).irules, c.want);
  }
}

}  // namespace
