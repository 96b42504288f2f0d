// Tests of the zip package: entries written in order, each unpacked by Python's zipfile as written.
#include "workbook/zip_package.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/package_parts.hpp"
#include "support/paths.hpp"

namespace workbook {
namespace {

TEST(ZipPackage, EntriesUnpackInOrderAsWritten) {
  const std::string big(100000, 'x');
  const std::vector<PackagePart> written = {{"b.xml", "<b/>"}, {"a/c.xml", big}, {"empty", ""}};
  auto bytes = WritePackage(written, 6);
  ASSERT_TRUE(bytes.has_value()) << bytes.error().text;
  const auto path = testing_support::MakeTempDir() / "package.zip";
  std::ofstream(path, std::ios::binary) << *bytes;
  auto parts = testing_support::ReadPackageParts(path);
  ASSERT_TRUE(parts.has_value()) << parts.error().text;
  const testing_support::PackageParts want = {{"b.xml", "<b/>"}, {"a/c.xml", big}, {"empty", ""}};
  EXPECT_EQ(*parts, want);
}

}  // namespace
}  // namespace workbook
