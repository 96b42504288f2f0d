// Tests of saving by temporary file and rename: failures keep the old file whole and leave nothing
// behind, symbolic links and permissions stay as they were, and the rules for links and files
// planted in shared folders.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/paths.hpp"
#include "workbook/safe_file.hpp"
#include "workbook/workbook.hpp"

namespace workbook {
namespace {

using testing_support::EntryNames;
using testing_support::MakeTempDir;

Workbook BookWith(const std::string& text) {
  Workbook book = Workbook::Create();
  EXPECT_TRUE(book.SetCell(1, 1, text).has_value());
  return book;
}

std::string TextAt(const std::filesystem::path& path) {
  auto book = Workbook::Open(path);
  if (!book) return "error: " + book.error().text;
  return book->CellText(1, 1).value_or("<empty>");
}

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat st = {};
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
  EXPECT_EQ(EntryNames(dir), std::vector<std::string>{"taken.xlsx"});
}

TEST(SafeFile, SaveReplacesAndLeavesNoTemporaryFile) {
  const auto dir = MakeTempDir();
  const auto path = dir / "book.xlsx";
  ASSERT_TRUE(BookWith("first").Save(path).has_value());
  ASSERT_TRUE(BookWith("second").Save(path).has_value());
  EXPECT_EQ(TextAt(path), "second");
  EXPECT_EQ(EntryNames(dir), std::vector<std::string>{"book.xlsx"});
}

TEST(SafeFile, FailedWriteKeepsTheOldFileWhole) {
  const auto dir = MakeTempDir();
  const auto path = dir / "book.xlsx";
  ASSERT_TRUE(BookWith("old").Save(path).has_value());
  const std::string before = testing_support::ReadFile(path);

  // A file size limit makes the write fail as a full disk would, even for root.
  Workbook big = Workbook::Create();
  for (int row = 1; row <= 2000; ++row) {
    ASSERT_TRUE(big.SetCell(row, 1, "text " + std::to_string(row * 7919)).has_value());
  }
  struct rlimit old_limit = {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_NE(old_handler, SIG_ERR);
  struct rlimit small = old_limit;
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  auto saved = big.Save(path);
  EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);
  EXPECT_NE(std::signal(SIGXFSZ, old_handler), SIG_ERR);

  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().text, "write " + path.string() + ": File too large");
  EXPECT_EQ(testing_support::ReadFile(path), before);
  EXPECT_EQ(EntryNames(dir), std::vector<std::string>{"book.xlsx"});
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
    const std::vector<std::string> names = EntryNames(dir);
    ASSERT_EQ(names.size(), 2u);
    const std::string& temporary = names[0] == "book.xlsx" ? names[1] : names[0];
    ASSERT_TRUE(temporary.starts_with(".book.xlsx.tmp-")) << temporary;
    ASSERT_EQ(rename((dir / temporary).c_str(), (dir / "moved").c_str()), 0);
    auto committed = file->Commit();
    ASSERT_FALSE(committed.has_value());
    EXPECT_EQ(committed.error().text, "rename " + path.string() + ": No such file or directory");
    std::filesystem::remove(dir / "moved");
  }
  EXPECT_EQ(testing_support::ReadFile(path), before);
  EXPECT_EQ(EntryNames(dir), std::vector<std::string>{"book.xlsx"});
}

TEST(SafeFile, UncommittedFileIsRemoved) {
  const auto dir = MakeTempDir();
  const auto path = dir / "book.xlsx";
  std::ofstream(path) << "old";
  {
    auto file = SafeFile::Create(path);
    ASSERT_TRUE(file.has_value()) << file.error().text;
    ASSERT_TRUE(file->Write("new").has_value());
    EXPECT_EQ(EntryNames(dir).size(), 2u);
  }
  EXPECT_EQ(testing_support::ReadFile(path), "old");
  EXPECT_EQ(EntryNames(dir), std::vector<std::string>{"book.xlsx"});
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
    EXPECT_EQ(EntryNames(dir / "real"), std::vector<std::string>{"book.xlsx"});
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

// Owners for planted entries; any ids other than ours serve, they need no account.
constexpr uid_t kSelf = static_cast<uid_t>(-1);  // the test's own user
constexpr uid_t kOtherUser = 4242;
constexpr uid_t kFolderOwner = 4343;  // owns the folder in the cases that give it away

enum class Plant {
  kNothing,
  kLinkOutside,   // book.xlsx -> ../outside/victim.xlsx
  kLinkChain,     // book.xlsx -> ../private/hop.xlsx (our own link) -> ../folder/inner.xlsx -> ../outside/victim.xlsx
  kLinkedFolder,  // the path is folder/sub/book.xlsx with sub -> ../outside
  kDanglingLink,  // book.xlsx -> ../outside/new.xlsx, which does not exist
  kRegularFile,   // book.xlsx, a regular file
  kFifo,          // book.xlsx, a FIFO
  kLinkToFifo,    // book.xlsx -> ../outside/fifo
  kLinkToDevice,  // book.xlsx -> ../outside/null, a device node like /dev/null (needs root)
  kSocket,        // book.xlsx, a listening socket's name
  kLinkToFolder,  // book.xlsx -> ../outside
  kLinkLoop,      // book.xlsx -> loop.xlsx -> book.xlsx
  kThroughAFile,  // the path is folder/file.xlsx/book.xlsx with file.xlsx a regular file
};

void Own(const std::filesystem::path& path, uid_t owner) {
  if (owner == kSelf) return;
  ASSERT_EQ(lchown(path.c_str(), owner, owner), 0) << path;
}

void MakeSocket(const std::filesystem::path& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);  // the name stays
}

// Every entry under `root`, not following links: "relative/path kind", with a regular file's
// bytes and a link's text.
std::vector<std::string> Tree(const std::filesystem::path& root) {
  std::vector<std::string> lines;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const auto relative = entry.path().lexically_relative(root).string();
    struct stat st = {};
    if (lstat(entry.path().c_str(), &st) != 0) {
      lines.push_back(relative + " gone");
    } else if (S_ISLNK(st.st_mode)) {
      lines.push_back(relative + " link " + std::filesystem::read_symlink(entry.path()).string());
    } else if (S_ISREG(st.st_mode)) {
      lines.push_back(relative + " file " + testing_support::ReadFile(entry.path()));
    } else if (S_ISDIR(st.st_mode)) {
      lines.push_back(relative + " folder");
    } else {
      lines.push_back(relative + " other " + std::to_string(st.st_mode & S_IFMT));
    }
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

Result<void> SaveBytes(const std::string& path, std::string_view bytes) {
  auto file = SafeFile::Create(path);
  if (!file) return std::unexpected(file.error());
  if (auto written = file->Write(bytes); !written) return written;
  if (auto committed = file->Commit(); !committed) return std::unexpected(committed.error());
  return {};
}

// Mode and owner carry over only from a file that is ours to keep: a regular file with one link,
// our own, or (for root) anyone's in a folder that is not shared. A second link means someone may
// have hard-linked a file of theirs to the path; the workbook then gets a new file's mode.
TEST(SafeFile, ModeAndOwnerComeOnlyFromAFileOfOurOwn) {
  struct Case {
    const char* name;
    bool shared_folder;  // sticky and writable by everyone, owned by kFolderOwner
    uid_t owner;         // of the existing file
    mode_t existing;
    bool second_link;  // another name for the same file, in a folder beside
    mode_t want;       // under umask 022
    uid_t want_owner;
  };
  const Case cases[] = {
      {"own 0640", false, kSelf, 0640, false, 0640, kSelf},
      {"own 0666", false, kSelf, 0666, false, 0666, kSelf},
      {"own 0640 with a second link", false, kSelf, 0640, true, 0644, kSelf},
      {"own setgid 02664", false, kSelf, 02664, false, 0664, kSelf},
      {"own setuid 04755", false, kSelf, 04755, false, 0755, kSelf},
      {"another user's 0640, folder not shared", false, kOtherUser, 0640, false, 0640, kOtherUser},
      {"another user's 0666 with a second link", false, kOtherUser, 0666, true, 0644, kSelf},
      {"own 0666 with a second link, shared folder", true, kSelf, 0666, true, 0644, kSelf},
      {"own setgid 02666 with a second link, shared folder", true, kSelf, 02666, true, 0644, kSelf},
      {"folder owner's 0640, shared folder", true, kFolderOwner, 0640, false, 0644, kSelf},
  };
  const bool root = geteuid() == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!root && (c.shared_folder || c.owner != kSelf)) continue;  // giving files away needs root
    const auto top = MakeTempDir();
    const auto folder = top / "folder";
    std::filesystem::create_directory(folder);
    if (c.shared_folder) {
      Own(folder, kFolderOwner);
      ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
    }
    const auto path = folder / "book.xlsx";
    ASSERT_TRUE(BookWith("old").Save(path).has_value());
    Own(path, c.owner);
    ASSERT_EQ(chmod(path.c_str(), c.existing), 0);
    if (c.second_link) {
      ASSERT_EQ(link(path.c_str(), (top / "other-name.xlsx").c_str()), 0);
    }

    const mode_t old_umask = umask(022);
    auto saved = BookWith("new").Save(path);
    umask(old_umask);
    ASSERT_TRUE(saved.has_value()) << saved.error().text;
    EXPECT_EQ(ModeOf(path), c.want);
    struct stat st = {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.want_owner == kSelf ? geteuid() : c.want_owner);
    EXPECT_EQ(TextAt(path), "new");
    if (c.second_link) {
      EXPECT_EQ(TextAt(top / "other-name.xlsx"), "old");
      EXPECT_EQ(ModeOf(top / "other-name.xlsx"), c.existing & 07777);
    }
  }
}

// What a save hands back reopens as saved, whatever takes the path later or is written into the
// saved file itself; and reading a path never waits on a FIFO or reads a device.
TEST(SafeFile, SavedFileReopensAsSavedWhateverHappensAtThePath) {
  const auto dir = MakeTempDir();
  const auto path = dir / "book.xlsx";
  auto saved = BookWith("ours").Save(path);
  ASSERT_TRUE(saved.has_value()) << saved.error().text;
  EXPECT_EQ(saved->path, path.string());
  {
    // Another workbook written into the saved file itself, in place.
    ASSERT_TRUE(BookWith("theirs").Save(dir / "theirs.xlsx").has_value());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << testing_support::ReadFile(dir / "theirs.xlsx");
    EXPECT_EQ(TextAt(path), "theirs");
    auto reread = Workbook::Open(*saved);
    ASSERT_TRUE(reread.has_value()) << reread.error().text;
    EXPECT_EQ(reread->CellText(1, 1), "ours");
  }

  struct Case {
    const char* name;
    std::function<void()> swap;
    std::string open_by_path;  // what Workbook::Open(path) then gives
  };
  const Case cases[] = {
      {"another workbook",
       [&] {
         ASSERT_TRUE(BookWith("theirs").Save(dir / "theirs.xlsx").has_value());
         std::filesystem::rename(dir / "theirs.xlsx", path);
       },
       "theirs"},
      {"nothing", [&] { std::filesystem::remove(path); },
       "error: open " + path.string() + ": No such file or directory"},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); },
       "error: open " + path.string() + ": Is a named pipe"},
      {"a folder",
       [&] {
         std::filesystem::remove(path);
         std::filesystem::create_directory(path);
       },
       "error: open " + path.string() + ": Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(path);
    c.swap();
    EXPECT_EQ(TextAt(path), c.open_by_path);
    auto reread = Workbook::Open(*saved);
    ASSERT_TRUE(reread.has_value()) << reread.error().text;
    EXPECT_EQ(reread->CellText(1, 1), "ours");
  }
}

// /proc/self/cwd is the working folder itself, not the text its link shows: for a deleted working
// folder that text is "FOLDER (deleted)", which may name another folder.
TEST(SafeFile, ProcLinksAreFollowedByTheKernel) {
  const auto top = MakeTempDir();
  const auto live = top / "live";
  std::filesystem::create_directory(live);
  const auto gone = top / "gone";
  std::filesystem::create_directory(gone);
  const auto decoy = top / "gone (deleted)";
  std::filesystem::create_directory(decoy);

  // In a child, so that the test's own working folder stays as it is.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(live.c_str()) != 0) _exit(10);
    auto saved = BookWith("live").Save("/proc/self/cwd/book.xlsx");
    if (!saved) _exit(11);
    if (chdir(gone.c_str()) != 0 || rmdir(gone.c_str()) != 0) _exit(12);
    auto refused = BookWith("gone").Save("/proc/self/cwd/book.xlsx");
    if (refused) _exit(13);
    if (refused.error().text != "open /proc/self/cwd/book.xlsx: No such file or directory") _exit(14);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(TextAt(live / "book.xlsx"), "live");
  EXPECT_EQ(EntryNames(decoy), std::vector<std::string>{});
}

// In a sticky, world-writable folder (like /tmp) a link is followed and a file replaced only when
// the caller or the folder's owner owns it; elsewhere the owner does not matter. Entries that are
// not regular files are never replaced.
TEST(SafeFile, PathRules) {
  struct Case {
    const char* name;
    mode_t folder_mode;
    uid_t folder_owner;
    Plant plant;
    uid_t planted_owner;
    std::string cause;       // after "open PATH: "; empty when the save succeeds
    std::string lands_in{};  // where the bytes end up, relative to the scratch folder
  };
  const Case cases[] = {
      {"nothing there, shared folder", 01777, kSelf, Plant::kNothing, kSelf, "", "folder/book.xlsx"},
      {"own link, shared folder", 01777, kSelf, Plant::kLinkOutside, kSelf, "", "outside/victim.xlsx"},
      {"another user's link, shared folder", 01777, kSelf, Plant::kLinkOutside, kOtherUser, "Permission denied"},
      {"the folder owner's link, shared folder", 01777, kFolderOwner, Plant::kLinkOutside, kFolderOwner, "",
       "outside/victim.xlsx"},
      {"another user's link, shared folder of a third user", 01777, kFolderOwner, Plant::kLinkOutside, kOtherUser,
       "Permission denied"},
      {"another user's link, private folder", 0755, kSelf, Plant::kLinkOutside, kOtherUser, "", "outside/victim.xlsx"},
      {"another user's link, sticky folder not writable by all", 01775, kSelf, Plant::kLinkOutside, kOtherUser, "",
       "outside/victim.xlsx"},
      {"another user's link, world-writable folder without sticky bit", 0777, kSelf, Plant::kLinkOutside, kOtherUser,
       "", "outside/victim.xlsx"},
      {"another user's link second in a chain", 01777, kSelf, Plant::kLinkChain, kOtherUser, "Permission denied"},
      {"own links in a chain", 01777, kSelf, Plant::kLinkChain, kSelf, "", "outside/victim.xlsx"},
      {"another user's link to a folder on the way", 01777, kSelf, Plant::kLinkedFolder, kOtherUser,
       "Permission denied"},
      {"own link to a folder on the way", 01777, kSelf, Plant::kLinkedFolder, kSelf, "", "outside/book.xlsx"},
      {"another user's dangling link, shared folder", 01777, kSelf, Plant::kDanglingLink, kOtherUser,
       "Permission denied"},
      {"own dangling link, shared folder", 01777, kSelf, Plant::kDanglingLink, kSelf, "", "outside/new.xlsx"},
      {"another user's file, shared folder", 01777, kSelf, Plant::kRegularFile, kOtherUser, "Permission denied"},
      {"the folder owner's file, shared folder", 01777, kFolderOwner, Plant::kRegularFile, kFolderOwner, "",
       "folder/book.xlsx"},
      {"own file, shared folder", 01777, kSelf, Plant::kRegularFile, kSelf, "", "folder/book.xlsx"},
      {"another user's file, private folder", 0755, kSelf, Plant::kRegularFile, kOtherUser, "", "folder/book.xlsx"},
      {"a FIFO", 0755, kSelf, Plant::kFifo, kSelf, "Is a named pipe"},
      {"a link to a FIFO", 0755, kSelf, Plant::kLinkToFifo, kSelf, "Is a named pipe"},
      {"a link to a device node", 0755, kSelf, Plant::kLinkToDevice, kSelf, "Is a character device"},
      {"a socket", 0755, kSelf, Plant::kSocket, kSelf, "Is a socket"},
      {"a link to a folder", 0755, kSelf, Plant::kLinkToFolder, kSelf, "Is a directory"},
      {"a link loop", 0755, kSelf, Plant::kLinkLoop, kSelf, "Too many levels of symbolic links"},
      {"a file where a folder should be", 0755, kSelf, Plant::kThroughAFile, kSelf, "Not a directory"},
  };
  const bool root = geteuid() == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!root && (c.folder_owner != kSelf || c.planted_owner != kSelf || c.plant == Plant::kLinkToDevice)) {
      std::cout << "[ SKIPPED  ] " << c.name << ": giving entries to another user or making a device node needs root\n";
      continue;
    }
    const auto scratch = MakeTempDir();
    const auto folder = scratch / "folder";
    const auto outside = scratch / "outside";
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory(outside);
    std::filesystem::create_directory(scratch / "private");
    std::ofstream(outside / "victim.xlsx") << "victim";
    ASSERT_EQ(mkfifo((outside / "fifo").c_str(), 0644), 0);
    std::string path = (folder / "book.xlsx").string();
    switch (c.plant) {
      case Plant::kNothing: break;
      case Plant::kLinkOutside:
        std::filesystem::create_symlink("../outside/victim.xlsx", folder / "book.xlsx");
        Own(folder / "book.xlsx", c.planted_owner);
        break;
      case Plant::kLinkChain:
        std::filesystem::create_symlink("../private/hop.xlsx", folder / "book.xlsx");
        std::filesystem::create_symlink("../folder/inner.xlsx", scratch / "private" / "hop.xlsx");
        std::filesystem::create_symlink("../outside/victim.xlsx", folder / "inner.xlsx");
        Own(folder / "inner.xlsx", c.planted_owner);
        break;
      case Plant::kLinkedFolder:
        std::filesystem::create_symlink("../outside", folder / "sub");
        Own(folder / "sub", c.planted_owner);
        path = (folder / "sub" / "book.xlsx").string();
        break;
      case Plant::kDanglingLink:
        std::filesystem::create_symlink("../outside/new.xlsx", folder / "book.xlsx");
        Own(folder / "book.xlsx", c.planted_owner);
        break;
      case Plant::kRegularFile:
        std::ofstream(folder / "book.xlsx") << "planted";
        Own(folder / "book.xlsx", c.planted_owner);
        break;
      case Plant::kFifo: ASSERT_EQ(mkfifo((folder / "book.xlsx").c_str(), 0644), 0); break;
      case Plant::kLinkToFifo: std::filesystem::create_symlink("../outside/fifo", folder / "book.xlsx"); break;
      case Plant::kLinkToDevice:
        ASSERT_EQ(mknod((outside / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        std::filesystem::create_symlink("../outside/null", folder / "book.xlsx");
        break;
      case Plant::kSocket: MakeSocket(folder / "book.xlsx"); break;
      case Plant::kLinkToFolder: std::filesystem::create_symlink("../outside", folder / "book.xlsx"); break;
      case Plant::kLinkLoop:
        std::filesystem::create_symlink("loop.xlsx", folder / "book.xlsx");
        std::filesystem::create_symlink("book.xlsx", folder / "loop.xlsx");
        break;
      case Plant::kThroughAFile:
        std::ofstream(folder / "file.xlsx") << "a file";
        path = (folder / "file.xlsx" / "book.xlsx").string();
        break;
    }
    ASSERT_EQ(chmod(folder.c_str(), c.folder_mode), 0);
    Own(folder, c.folder_owner);
    const std::vector<std::string> before = Tree(scratch);

    const Result<void> saved = SaveBytes(path, "new bytes");

    if (c.cause.empty()) {
      if (!saved) {
        ADD_FAILURE() << saved.error().text;
        continue;
      }
      EXPECT_EQ(testing_support::ReadFile(scratch / c.lands_in), "new bytes");
      std::vector<std::string> want = before;
      std::erase_if(want, [&](const std::string& line) { return line.starts_with(c.lands_in + " "); });
      want.push_back(c.lands_in + " file new bytes");
      std::sort(want.begin(), want.end());
      EXPECT_EQ(Tree(scratch), want) << "links stay links; nothing else changes or is left";
    } else {
      EXPECT_EQ(saved ? "saved" : saved.error().text, "open " + path + ": " + c.cause);
      EXPECT_EQ(Tree(scratch), before) << "nothing is written";
    }
  }
}

// The target is checked again at the rename: a file that another user put at the path while the
// save was being written is not replaced.
TEST(SafeFile, AFilePlantedDuringTheSaveIsNotReplaced) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const auto folder = MakeTempDir() / "shared";
  std::filesystem::create_directory(folder);
  ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
  const auto path = folder / "book.xlsx";
  auto file = SafeFile::Create(path);
  ASSERT_TRUE(file.has_value()) << file.error().text;
  ASSERT_TRUE(file->Write("new bytes").has_value());
  std::ofstream(path) << "planted";
  ASSERT_EQ(chown(path.c_str(), kOtherUser, kOtherUser), 0);
  const Result<void> committed = file->Commit();
  ASSERT_FALSE(committed.has_value());
  EXPECT_EQ(committed.error().text, "rename " + path.string() + ": Permission denied");
  EXPECT_EQ(testing_support::ReadFile(path), "planted");
}

// An entry found at the path that is gone by the time it is checked (renamed or removed by anyone
// who may do so in the folder) leaves nothing to replace: it is not an error. One that is still
// there is checked as usual.
TEST(SafeFile, AnEntryGoneBetweenTheLookAndTheCheckIsGone) {
  const auto dir = MakeTempDir();
  const auto path = dir / "book.xlsx";
  std::ofstream(path) << "old";
  const os::UniqueFd folder(open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder.valid());
  struct stat folder_stat = {};
  struct stat entry = {};
  ASSERT_EQ(fstat(folder.get(), &folder_stat), 0);
  ASSERT_EQ(lstat(path.c_str(), &entry), 0);

  const Result<EntryCheck> present = CheckReplaceable(folder.get(), folder_stat, "book.xlsx", entry);
  ASSERT_TRUE(present.has_value()) << present.error().text;
  EXPECT_EQ(*present, EntryCheck::kReplaceable);

  ASSERT_EQ(rename(path.c_str(), (dir / "elsewhere").c_str()), 0);
  const Result<EntryCheck> gone = CheckReplaceable(folder.get(), folder_stat, "book.xlsx", entry);
  ASSERT_TRUE(gone.has_value()) << gone.error().text;
  EXPECT_EQ(*gone, EntryCheck::kGone);
}

}  // namespace
}  // namespace workbook
