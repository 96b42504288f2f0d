// Tests of the start-up workbook task: the empty workbook, its failure line on standard output,
// the wait for its end, and the hold a fatal report puts on it.
#include "ltm/startup_workbook.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include "ltm/settings.hpp"
#include "support/openpyxl_reader.hpp"
#include "support/package_parts.hpp"
#include "support/paths.hpp"
#include "workbook/workbook.hpp"

namespace {

void ExpectEmptySheet1(const std::string& path) {
  Result<testing_support::OpenpyxlView> seen = testing_support::ReadWithOpenpyxl(path);
  ASSERT_TRUE(seen.has_value()) << seen.error().text;
  EXPECT_EQ(seen->sheets, std::vector<std::string>{"Sheet1"});
  EXPECT_EQ(seen->active, "Sheet1");
  EXPECT_TRUE(seen->Sheet("Sheet1").cells.empty());
  EXPECT_TRUE(seen->Sheet("Sheet1").tab_selected);
  EXPECT_EQ(seen->warnings, std::vector<std::string>{});
}

TEST(StartupWorkbook, WritesEmptySheet1InPlaceOfEarlierFile) {
  const std::filesystem::path dir = testing_support::MakeTempDir();
  ltm::file = (dir / "ltm.xlsx").string();
  std::ofstream(ltm::file) << "an earlier file";
  testing::internal::CaptureStdout();
  ltm::SaveStartupWorkbook();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ExpectEmptySheet1(ltm::file);
}

TEST(StartupWorkbook, FailedSavePrintsItsTextOnStandardOutput) {
  const std::filesystem::path dir = testing_support::MakeTempDir();
  struct Case {
    const char* name;
    std::string file;
    std::string line;
  };
  const Case cases[] = {
      {"unsupported extension", (dir / "ltm.csv").string(), "unsupported workbook extension\n"},
      {"empty path", "", "unsupported workbook extension\n"},
      {"path too long", (dir / (std::string(208, 'x') + ".xlsx")).string(), "file name length exceeds maximum limit\n"},
      {"missing folder", (dir / "missing" / "ltm.xlsx").string(),
       "open " + (dir / "missing" / "ltm.xlsx").string() + ": No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ltm::file = c.file;
    testing::internal::CaptureStdout();
    ltm::SaveStartupWorkbook();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST(StartupWorkbook, WaitReturnsOnceTheTaskHasSaved) {
  const std::filesystem::path dir = testing_support::MakeTempDir();
  ltm::file = (dir / "ltm.xlsx").string();
  ASSERT_TRUE(ltm::StartStartupWorkbook().has_value());
  ltm::WaitForStartupWorkbook();
  ExpectEmptySheet1(ltm::file);
  ltm::WaitForStartupWorkbook();  // a second wait returns at once
}

// Once a fatal report holds the save, no start-up save begins: the process is about to end.
TEST(StartupWorkbookDeathTest, HeldSaveNeverStarts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::filesystem::path dir = testing_support::MakeTempDir();
  ltm::file = (dir / "ltm.xlsx").string();
  EXPECT_EXIT(
      {
        ltm::HoldStartupSave();
        if (!ltm::StartStartupWorkbook()) std::_Exit(5);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::_Exit(std::filesystem::exists(ltm::file) ? 4 : 3);
      },
      testing::ExitedWithCode(3), "");
}

// A hold made while the task starts or saves: the save under way finishes, so the folder holds
// either nothing or the whole empty workbook, never a temporary file.
TEST(StartupWorkbookDeathTest, HoldLetsASaveUnderWayFinish) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    std::chrono::microseconds delay;
  };
  const Case cases[] = {
      {"at once", std::chrono::microseconds(0)},        {"after 200 us", std::chrono::microseconds(200)},
      {"after 500 us", std::chrono::microseconds(500)}, {"after 1 ms", std::chrono::microseconds(1000)},
      {"after 2 ms", std::chrono::microseconds(2000)},  {"after 3 ms", std::chrono::microseconds(3000)},
      {"after 5 ms", std::chrono::microseconds(5000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path dir = testing_support::MakeTempDir();
    ltm::file = (dir / "ltm.xlsx").string();
    EXPECT_EXIT(
        {
          if (!ltm::StartStartupWorkbook()) std::_Exit(5);
          std::this_thread::sleep_for(c.delay);
          ltm::HoldStartupSave();
          std::vector<std::filesystem::path> left(std::filesystem::directory_iterator(dir), {});
          if (left.empty()) std::_Exit(3);
          if (left.size() == 1 && left[0] == ltm::file && testing_support::ReadPackageParts(ltm::file)) std::_Exit(3);
          std::_Exit(4);
        },
        testing::ExitedWithCode(3), "");
  }
}

// A process limit that allows no further thread: the start fails with the system's text, and a
// fatal report's hold afterwards does not wait for a task that never ran.
TEST(StartupWorkbookDeathTest, AThreadThatCannotStartIsAnError) {
  if (geteuid() != 0) GTEST_SKIP() << "a process limit that binds needs another user, which needs root";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::filesystem::path dir = testing_support::MakeTempDir();
  ltm::file = (dir / "ltm.xlsx").string();
  EXPECT_EXIT(
      {
        // The limit binds only users other than root, and only once the user is changed.
        if (setgid(65534) != 0 || setuid(65534) != 0) std::_Exit(5);
        const rlimit none{};
        if (setrlimit(RLIMIT_NPROC, &none) != 0) std::_Exit(6);
        const Result<void> started = ltm::StartStartupWorkbook();
        if (started) std::_Exit(7);
        if (started.error().text != "cannot start the start-up workbook: Resource temporarily unavailable") {
          std::_Exit(8);
        }
        ltm::HoldStartupSave();
        ltm::WaitForStartupWorkbook();
        std::_Exit(3);
      },
      testing::ExitedWithCode(3), "");
}

}  // namespace
