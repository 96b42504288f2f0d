// Tests of saving by temporary file and rename: failures keep the old file whole and leave nothing
// behind, symbolic links and permissions stay as they were.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/paths.hpp"
#include "workbook/safe_file.hpp"
#include "workbook/workbook.hpp"

namespace workbook {
namespace {

using testing_support::MakeTempDir;

std::vector<std::string> Names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

Workbook BookWith(const std::string& text) {
  Workbook book = Workbook::Create();
  EXPECT_TRUE(book.SetCellText("Sheet1", "A1", text).has_value());
  return book;
}

std::string TextAt(const std::filesystem::path& path) {
  auto book = Workbook::Open(path);
  if (!book) return "error: " + book.error().text;
  return book->CellText("Sheet1", "A1").value_or("<empty>");
}

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST(SafeFile, MissingFolderGivesTheOpenError) {
  const std::string path = (MakeTempDir() / "no" / "such" / "dir" / "a.xlsx").string();
  auto saved = BookWith("x").Save(path);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().text, "open " + path + ": No such file or directory");
}

TEST(SafeFile, FolderAtThePathGivesTheOpenError) {
  const auto dir = MakeTempDir();
  std::filesystem::create_directory(dir / "taken.xlsx");
  auto saved = BookWith("x").Save((dir / "taken.xlsx").string());
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().text, "open " + (dir / "taken.xlsx").string() + ": Is a directory");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"taken.xlsx"});
}

TEST(SafeFile, SaveReplacesAndLeavesNoTemporaryFile) {
  const auto dir = MakeTempDir();
  const auto path = dir / "book.xlsx";
  ASSERT_TRUE(BookWith("first").Save(path).has_value());
  ASSERT_TRUE(BookWith("second").Save(path).has_value());
  EXPECT_EQ(TextAt(path), "second");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"book.xlsx"});
}

TEST(SafeFile, FailedWriteKeepsTheOldFileWhole) {
  const auto dir = MakeTempDir();
  const auto path = dir / "book.xlsx";
  ASSERT_TRUE(BookWith("old").Save(path).has_value());
  const std::string before = testing_support::ReadFile(path);

  // A file size limit makes the write fail as a full disk would, even for root.
  Workbook big = Workbook::Create();
  for (int row = 1; row <= 2000; ++row) {
    ASSERT_TRUE(big.SetCellText("Sheet1", "A" + std::to_string(row), "text " + std::to_string(row * 7919)).has_value());
  }
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto saved = big.Save(path);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().text, "write " + path.string() + ": File too large");
  EXPECT_EQ(testing_support::ReadFile(path), before);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"book.xlsx"});
}

TEST(SafeFile, FailedRenameKeepsTheOldFileWhole) {
  const auto dir = MakeTempDir();
  const auto path = dir / "book.xlsx";
  ASSERT_TRUE(BookWith("old").Save(path).has_value());
  const std::string before = testing_support::ReadFile(path);
  {
    auto file = SafeFile::Create(path);
    ASSERT_TRUE(file.has_value()) << file.error().text;
    ASSERT_TRUE(file->Write("new bytes").has_value());
    // Moving the temporary file away makes the rename fail.
    ASSERT_EQ(rename(file->temp_path().c_str(), (dir / "moved").c_str()), 0);
    auto committed = file->Commit();
    ASSERT_FALSE(committed.has_value());
    EXPECT_EQ(committed.error().text, "rename " + path.string() + ": No such file or directory");
    std::filesystem::remove(dir / "moved");
  }
  EXPECT_EQ(testing_support::ReadFile(path), before);
  EXPECT_EQ(Names(dir), std::vector<std::string>{"book.xlsx"});
}

TEST(SafeFile, UncommittedFileIsRemoved) {
  const auto dir = MakeTempDir();
  const auto path = dir / "book.xlsx";
  std::ofstream(path) << "old";
  {
    auto file = SafeFile::Create(path);
    ASSERT_TRUE(file.has_value()) << file.error().text;
    ASSERT_TRUE(file->Write("new").has_value());
    EXPECT_EQ(Names(dir).size(), 2u);
  }
  EXPECT_EQ(testing_support::ReadFile(path), "old");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"book.xlsx"});
}

TEST(SafeFile, SymbolicLinksStay) {
  struct Case {
    const char* name;
    bool absolute;
    bool through_two_links;
  };
  const Case cases[] = {
      {"relative link", false, false},
      {"absolute link", true, false},
      {"link to a link", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dir = MakeTempDir();
    std::filesystem::create_directory(dir / "real");
    const auto target = dir / "real" / "book.xlsx";
    ASSERT_TRUE(BookWith("old").Save(target).has_value());
    const std::filesystem::path link_value = c.absolute ? target : std::filesystem::path("real/book.xlsx");
    std::filesystem::create_symlink(link_value, dir / "link.xlsx");
    auto path = dir / "link.xlsx";
    if (c.through_two_links) {
      std::filesystem::create_symlink("link.xlsx", dir / "outer.xlsx");
      path = dir / "outer.xlsx";
    }
    ASSERT_TRUE(BookWith("new").Save(path).has_value());
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.xlsx"));
    EXPECT_EQ(std::filesystem::read_symlink(dir / "link.xlsx"), link_value);
    EXPECT_EQ(TextAt(target), "new");
    EXPECT_EQ(Names(dir / "real"), std::vector<std::string>{"book.xlsx"});
  }
}

TEST(SafeFile, DanglingLinkCreatesItsTarget) {
  const auto dir = MakeTempDir();
  std::filesystem::create_symlink("made.xlsx", dir / "link.xlsx");
  ASSERT_TRUE(BookWith("new").Save(dir / "link.xlsx").has_value());
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.xlsx"));
  EXPECT_EQ(TextAt(dir / "made.xlsx"), "new");
}

TEST(SafeFile, PermissionsStay) {
  struct Case {
    const char* name;
    mode_t existing;  // 0 for no file before the save
    mode_t umask_value;
    mode_t want;
  };
  const Case cases[] = {
      {"existing 0640", 0640, 022, 0640},
      {"existing 0600", 0600, 022, 0600},
      {"existing 0664 under a strict umask", 0664, 077, 0664},
      {"new file, umask 022", 0, 022, 0644},
      {"new file, umask 027", 0, 027, 0640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = MakeTempDir() / "book.xlsx";
    if (c.existing != 0) {
      ASSERT_TRUE(BookWith("old").Save(path).has_value());
      ASSERT_EQ(chmod(path.c_str(), c.existing), 0);
    }
    const mode_t old_umask = umask(c.umask_value);
    auto saved = BookWith("new").Save(path);
    umask(old_umask);
    ASSERT_TRUE(saved.has_value()) << saved.error().text;
    EXPECT_EQ(ModeOf(path), c.want);
  }
}

}  // namespace
}  // namespace workbook
