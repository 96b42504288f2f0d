// Tests of the zip package: entries written and read back in order, and archives whose declared
// sizes lie or whose data passes the limit.
#include "workbook/zip_package.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace workbook {
namespace {

std::string Archive(const std::vector<EntryView>& entries) {
  auto bytes = WritePackage(entries, 6);
  EXPECT_TRUE(bytes.has_value()) << bytes.error().text;
  return bytes.value_or("");
}

void PutLittleEndian32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

TEST(ZipPackage, EntriesComeBackInOrder) {
  const std::string big(100000, 'x');
  const std::string archive = Archive({{"b.xml", "<b/>"}, {"a/c.xml", big}, {"empty", ""}});
  auto entries = ReadPackage(archive, UnpackLimit(archive.size()));
  ASSERT_TRUE(entries.has_value()) << entries.error().text;
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].name, "b.xml");
  EXPECT_EQ((*entries)[0].data.view(), "<b/>");
  EXPECT_EQ((*entries)[1].name, "a/c.xml");
  EXPECT_EQ((*entries)[1].data.view(), big);
  EXPECT_EQ((*entries)[2].name, "empty");
  EXPECT_EQ((*entries)[2].data.view(), "");
}

TEST(ZipPackage, UnpackLimit) {
  struct Case {
    const char* name;
    std::uint64_t archive_bytes;
    std::uint64_t want;
  };
  const Case cases[] = {
      {"empty", 0, 0},
      {"small: deflate's best ratio", 4096, 4227072},
      {"large: the hard cap", std::uint64_t{8} << 30, std::uint64_t{2} << 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UnpackLimit(c.archive_bytes), c.want);
  }
}

TEST(ZipPackage, Refusals) {
  const std::string thousand(1000, 'a');
  std::string huge_claim = Archive({{"xl/workbook.xml", "<workbook/>"}});
  // The uncompressed size in the local header (offset 22) and in the central directory entry.
  PutLittleEndian32(huge_claim, 22, 0xFFFFFFFE);
  const std::size_t central = huge_claim.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  PutLittleEndian32(huge_claim, central + 24, 0xFFFFFFFE);
  struct Case {
    const char* name;
    std::string bytes;
    std::uint64_t limit;
    std::string want;
  };
  const Case cases[] = {
      {"empty", "", 1000, "zip: not a valid zip file"},
      {"text", "not a zip archive", 1000, "zip: not a valid zip file"},
      {"an entry that declares 4 GiB", huge_claim, UnpackLimit(huge_claim.size()),
       "zip: xl/workbook.xml: 11 bytes of data where the archive declares 4294967294"},
      {"data past the limit", Archive({{"a.xml", thousand}}), 999, "zip: a.xml: unpacked data exceeds 999 bytes"},
      {"all entries together past the limit", Archive({{"a.xml", thousand}, {"b.xml", thousand}}), 1999,
       "zip: b.xml: unpacked data exceeds 1999 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto entries = ReadPackage(c.bytes, c.limit);
    ASSERT_FALSE(entries.has_value());
    EXPECT_EQ(entries.error().text, c.want);
  }
  // A size of all ones says that the real one is in a zip64 field. libzip 1.7 finds the archive
  // damaged without that field (its own text: "No such file"); libzip 1.11 takes the size as it
  // stands, which the entry's data then contradicts.
  std::string no_zip64_field = huge_claim;
  PutLittleEndian32(no_zip64_field, central + 24, 0xFFFFFFFF);
  auto damaged = ReadPackage(no_zip64_field, UnpackLimit(no_zip64_field.size()));
  ASSERT_FALSE(damaged.has_value());
  EXPECT_TRUE(damaged.error().text == std::string(kErrDamaged) + "a record it refers to is missing" ||
              damaged.error().text == "zip: xl/workbook.xml: 11 bytes of data where the archive declares 4294967295")
      << damaged.error().text;

  const std::string exact = Archive({{"a.xml", thousand}, {"b.xml", thousand}});
  auto entries = ReadPackage(exact, 2000);
  ASSERT_TRUE(entries.has_value()) << entries.error().text;
  EXPECT_EQ((*entries)[1].data.view(), thousand);
}

}  // namespace
}  // namespace workbook
