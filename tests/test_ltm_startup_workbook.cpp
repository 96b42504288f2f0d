// Tests of the start-up workbook: the empty workbook in place of an earlier file, and its failure
// line on standard output.
#include "ltm/startup_workbook.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/openpyxl_reader.hpp"
#include "support/paths.hpp"

namespace {

TEST(StartupWorkbook, WritesEmptySheet1InPlaceOfEarlierFile) {
  const std::string path = (testing_support::MakeTempDir() / "ltm.xlsx").string();
  // The temporary stream closes at the end of this statement, so the old text is on disk before
  // the save replaces it.
  std::ofstream(path) << "an earlier file";
  testing::internal::CaptureStdout();
  ltm::SaveStartupWorkbook(path);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  Result<testing_support::OpenpyxlView> seen = testing_support::ReadWithOpenpyxl(path);
  // Stops here on a failed read, because the checks below dereference the result.
  ASSERT_TRUE(seen.has_value()) << seen.error().text;
  EXPECT_EQ(seen->sheets, std::vector<std::string>{"Sheet1"});
  EXPECT_EQ(seen->active, "Sheet1");
  EXPECT_TRUE(seen->Sheet("Sheet1").cells.empty());
  EXPECT_TRUE(seen->Sheet("Sheet1").tab_selected);
  EXPECT_EQ(seen->warnings, std::vector<std::string>{});
}

// The line is the failure's text; terminal controls in it (here from the path) are shown escaped.
TEST(StartupWorkbook, FailedSavePrintsItsTextOnStandardOutput) {
  // All cases share this folder, and none of them may put anything in it; the check after the loop
  // relies on that.
  const std::filesystem::path dir = testing_support::MakeTempDir();
  struct Case {
    const char* name;
    std::string path;
    std::string line;
  };
  // An empty path fails on its extension, before any attempt to open it. The long name has 208 + 5
  // = 213 characters, with the folder's path in front. Inside a path ESC becomes the four
  // characters \x1b, but a newline becomes a blank, so the message stays on one line and its sole
  // newline is the one that ends it.
  const Case cases[] = {
      {"unsupported extension", (dir / "ltm.csv").string(), "unsupported workbook extension\n"},
      {"empty path", "", "unsupported workbook extension\n"},
      {"path too long", (dir / (std::string(208, 'x') + ".xlsx")).string(), "file name length exceeds maximum limit\n"},
      {"missing folder", (dir / "missing" / "ltm.xlsx").string(),
       "open " + (dir / "missing" / "ltm.xlsx").string() + ": No such file or directory\n"},
      {"terminal controls in the path", (dir / "\x1b]0;x\x07" / "ltm.xlsx").string(),
       "open " + dir.string() + "/\\x1b]0;x\\x07/ltm.xlsx: No such file or directory\n"},
      {"a newline in the path", (dir / "two\nlines" / "ltm.xlsx").string(),
       "open " + dir.string() + "/two lines/ltm.xlsx: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStdout();
    ltm::SaveStartupWorkbook(c.path);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
  }
  // A failed save must leave no partial file behind and must not create the missing folders.
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

}  // namespace
