// Fault tests of the built binary against the scripted device: a full disk, an interrupting
// signal while a temporary file exists, a file-size limit, links and files planted in a shared
// folder by another user, targets that are not regular files, the path replaced or the saved file
// rewritten in place between the two passes, two runs at once on one path, and the saved workbook's
// mode. After each, the file at the path is the previous workbook or a complete one (read back),
// and nothing else is left beside it.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "support/openpyxl_reader.hpp"
#include "support/paths.hpp"
#include "support/run_binary.hpp"
#include "support/save_trap.hpp"
#include "support/test_device.hpp"
#include "support/texts.hpp"
#include "workbook/workbook.hpp"

namespace {

using testing_support::FatalText;
using testing_support::Json;
using testing_support::MakeTempDir;
using testing_support::ReadFile;
using testing_support::ReadFixture;
using testing_support::Route;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::SaveTrap;
using testing_support::TestCertificates;
using testing_support::TestDevice;

constexpr const char* kTempPrefix = ".book.xlsx.tmp-";
constexpr uid_t kOtherUser = 4242;  // any id but root's; it needs no account

// Letters and digits from a fixed sequence: text that compresses poorly, so that a workbook's
// size follows the length of the text in it.
class Noise {
 public:
  std::string Next(std::size_t length) {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string text(length, ' ');
    for (char& c : text) {
      state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
      c = kChars[(state_ >> 33) % 62];
    }
    return text;
  }

 private:
  std::uint64_t state_ = 1;
};

// What the device serves and what the workbook then holds.
struct Inventory {
  std::vector<std::string> names;
  std::vector<std::string> descriptions;
  std::vector<std::string> profiles;  // each server's profile names joined by blanks
  std::vector<Route> routes;
};

// `servers` virtual servers, each with a pool of one member, a description of
// `description_length` characters and four profiles of `profile_length` characters each.
Inventory MakeInventory(int servers, std::size_t description_length, std::size_t profile_length) {
  Inventory inventory;
  Noise noise;
  std::string plain = R"({"kind":"tm:ltm:virtual:virtualcollectionstate","items":[)";
  std::string expanded = plain;
  for (int i = 0; i < servers; ++i) {
    char name[16];
    std::ignore = std::snprintf(name, sizeof name, "vs%04d", i);  // "vs" and 4 digits at most: fits
    inventory.names.emplace_back(name);
    inventory.descriptions.push_back(noise.Next(description_length));
    const std::string record =
        R"({"kind":"tm:ltm:virtual:virtualstate","name":")" + std::string(name) +
        R"(","partition":"Common","connectionLimit":0,"enabled":true,"destination":"/Common/10.0.0.1:80",)"
        R"("description":")" +
        inventory.descriptions.back() + R"(","pool":"/Common/pool_)" + name + "\"";
    std::string items;
    std::string joined;
    for (int p = 0; p < 4; ++p) {
      const std::string profile = noise.Next(profile_length);
      items += std::string(p > 0 ? "," : "") + R"({"name":")" + profile + R"(","context":"all","partition":"Common"})";
      joined += (p > 0 ? " " : "") + profile;
    }
    inventory.profiles.push_back(joined);
    const std::string separator = i > 0 ? "," : "";
    plain += separator + record + "}";
    expanded += separator + record +
                R"(,"profilesReference":{"link":"https://localhost/x","isSubcollection":true,"items":[)" + items +
                "]}}";
  }
  plain += "]}";
  expanded += "]}";
  const std::string members =
      R"({"kind":"tm:ltm:pool:members:memberscollectionstate","items":[{"name":"10.1.0.1:80","partition":"Common","ratio":1}]})";
  inventory.routes = {
      Route{"POST", "/mgmt/tm/transaction", false, {Json(ReadFixture("transaction-started-12.1.json"))}},
      Route{"GET", "/mgmt/tm/ltm/virtual/", false, {Json(plain)}},
      Route{"GET", "/mgmt/tm/ltm/pool/", true, {Json(members)}},
      Route{"GET", "/mgmt/tm/ltm/virtual/?expandSubcollections=true", false, {Json(expanded)}},
  };
  return inventory;
}

// Three small servers: workbooks of a few kilobytes.
const Inventory& Small() {
  static const Inventory kInventory = MakeInventory(3, 10, 10);
  return kInventory;
}

// About 100 KB of descriptions and 400 KB of profile names: an inventory workbook far larger than
// the empty one, and the finished workbook far larger than the inventory.
const Inventory& Large() {
  static const Inventory kInventory = MakeInventory(100, 1000, 1000);
  return kInventory;
}

// The states the file at the path can be in.
enum class Book {
  kPrevious,   // the workbook that was there before the run, byte for byte
  kEmpty,      // the start-up workbook: one sheet, no cells
  kInventory,  // the inventory pass's workbook: every row, column G empty
  kComplete,   // the finished export
};

const char* NameOf(Book book) {
  switch (book) {
    case Book::kPrevious: return "the previous workbook";
    case Book::kEmpty: return "the start-up workbook";
    case Book::kInventory: return "the inventory workbook";
    case Book::kComplete: return "the finished workbook";
  }
  return "?";
}

// `bytes` read back by our reader and by openpyxl; `problem` says why when either cannot, or when
// the workbook holds another sheet than Sheet1.
// The sheet of `bytes` as openpyxl reads it, or what kept it from reading it.
std::expected<testing_support::OpenpyxlSheet, std::string> ReadBack(const std::string& bytes) {
  const std::filesystem::path file = MakeTempDir() / "read.xlsx";
  std::ofstream(file, std::ios::binary) << bytes;
  Result<testing_support::OpenpyxlView> view = testing_support::ReadWithOpenpyxl(file);
  if (!view) return std::unexpected("unreadable by openpyxl: " + view.error().text);
  if (view->sheets != std::vector<std::string>{"Sheet1"}) return std::unexpected("other sheets");
  return view->Sheet("Sheet1");
}

// Which of the states `bytes` is in, after reading it back with openpyxl; an explanation when it
// is none of them.
std::string StateOf(const std::string& bytes, const std::string& previous, const Inventory& inventory) {
  if (bytes == previous) return NameOf(Book::kPrevious);
  const std::expected<testing_support::OpenpyxlSheet, std::string> sheet = ReadBack(bytes);
  if (!sheet) return sheet.error();
  const int rows = static_cast<int>(sheet->LastRow());
  if (rows == 0 && sheet->cells.empty()) return NameOf(Book::kEmpty);
  const int last = static_cast<int>(inventory.names.size()) + 1;
  if (rows != last) return "a workbook of " + std::to_string(rows) + " rows";
  // Columns B, D and G.
  auto text = [&](const char* column, int row) { return sheet->TextAt(column + std::to_string(row)); };
  if (text("B", 2) != inventory.names.front() || text("D", 2) != inventory.descriptions.front() ||
      text("B", last) != inventory.names.back()) {
    return "rows that are not the device's";
  }
  if (text("G", 2).empty() && text("G", last).empty()) return NameOf(Book::kInventory);
  if (text("G", 2) == inventory.profiles.front() && text("G", last) == inventory.profiles.back()) {
    return NameOf(Book::kComplete);
  }
  return "a workbook with other profiles";
}

using Row = std::vector<std::string>;

// The finished workbook's rows for `inventory`, the header first.
std::vector<Row> FinishedRows(const Inventory& inventory) {
  std::vector<Row> rows = {testing_support::kColumnTitles};
  for (std::size_t i = 0; i < inventory.names.size(); ++i) {
    const std::string& name = inventory.names[i];
    rows.push_back({"Common", name, "10.0.0.1:80", inventory.descriptions[i], "", "", inventory.profiles[i],
                    "pool_" + name, "10.1.0.1:80", "", "", ""});
  }
  return rows;
}

// What differs between the workbook `bytes` and one whose only sheet, Sheet1, holds exactly `rows`
// (columns A to L) as text cells, read by openpyxl; empty when nothing does.
std::string Difference(const std::string& bytes, const std::vector<Row>& rows) {
  const std::expected<testing_support::OpenpyxlSheet, std::string> sheet = ReadBack(bytes);
  if (!sheet) return sheet.error();
  return sheet->DifferenceFrom(rows);
}

// A small complete workbook of our own, there before the run.
std::string PreviousWorkbook() {
  static const std::string kBytes = [] {
    workbook::Workbook book = workbook::Workbook::Create();
    const std::filesystem::path file = MakeTempDir() / "previous.xlsx";
    if (!book.SetCell(1, 1, "the previous workbook") || !book.Save(file.string())) return std::string();
    return ReadFile(file);
  }();
  return kBytes;
}

// The workbook a start-up save writes: one sheet, no cells.
std::string EmptyWorkbook() {
  static const std::string kBytes = [] {
    const workbook::Workbook book = workbook::Workbook::Create();
    const std::filesystem::path file = MakeTempDir() / "empty.xlsx";
    if (!book.Save(file.string())) return std::string();
    return ReadFile(file);
  }();
  return kBytes;
}

// Every entry in `dir` as "name kind owner" (kinds as find's %y: f d l p c b s), sorted.
std::vector<std::string> Listing(const std::filesystem::path& dir) {
  std::vector<std::string> lines;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    struct stat st = {};
    if (lstat(entry.path().c_str(), &st) != 0) continue;
    const char kind = S_ISREG(st.st_mode)    ? 'f'
                      : S_ISDIR(st.st_mode)  ? 'd'
                      : S_ISLNK(st.st_mode)  ? 'l'
                      : S_ISFIFO(st.st_mode) ? 'p'
                      : S_ISCHR(st.st_mode)  ? 'c'
                      : S_ISBLK(st.st_mode)  ? 'b'
                                             : 's';
    lines.push_back(entry.path().filename().string() + " " + kind + " " + std::to_string(st.st_uid));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

RunOptions TrustingTheDevice() {
  RunOptions options;
  options.trust_ca = TestCertificates().ca_pem;
  options.cwd = std::filesystem::temp_directory_path();
  return options;
}

std::vector<std::string> ExportWords(const TestDevice& device, const std::string& path) {
  return {"-a", device.address(), "-u", "admin", "-p", "s3cret", "-f", path};
}

std::string ScratchPath(const std::filesystem::path& out) { return (out / "mnt" / "book.xlsx").string(); }

// What a run left behind.
struct Outcome {
  RunResult run;
  std::vector<std::string> listing;   // the workbook's folder, as Listing() gives it
  std::string book;                   // the bytes at the path when it is a regular file
  std::vector<std::string> modes;     // RunOnScratchMount only: "name mode owner group links" per entry, sorted
  std::vector<std::string> requests;  // RunInFolder only: "METHOD target" of each request the device saw
};

// Runs the export with a tmpfs of its own (mount options `mount_options`) at `out`/mnt as the
// workbook's folder, in a private mount namespace; `setup` runs in that folder first (sh, with
// $out holding previous.xlsx). The workbook path is ScratchPath(out). The folder vanishes with
// the namespace, so what is left in it is written out before: the listing and the file at the path.
Outcome RunOnScratchMount(const std::filesystem::path& out, const Inventory& inventory,
                          const std::string& mount_options, const std::string& setup) {
  static constexpr const char* kScript =
      "mnt=$0 out=$1 options=$2 setup=$3; shift 3\n"
      "mount -t tmpfs -o \"$options\" ltm-fault \"$mnt\" || exit 120\n"
      "(cd \"$mnt\" && eval \"$setup\") || exit 121\n"
      "\"$@\"; status=$?\n"
      "(cd \"$mnt\" && find . -mindepth 1 -printf '%P %y %U\\n') > \"$out/listing\"\n"
      "(cd \"$mnt\" && find . -mindepth 1 -printf '%P %m %U %G %n\\n') > \"$out/modes\"\n"
      "if [ -f \"$mnt/book.xlsx\" ]; then cat \"$mnt/book.xlsx\" > \"$out/book.xlsx\"; fi\n"
      "exit $status\n";
  const std::filesystem::path mnt = out / "mnt";
  std::filesystem::create_directory(mnt);
  std::ofstream(out / "previous.xlsx", std::ios::binary) << PreviousWorkbook();
  const TestDevice device(inventory.routes);
  std::vector<std::string> argv = {
      "unshare",    "-m",         "sh",          "-c",  kScript,
      mnt.string(), out.string(), mount_options, setup, testing_support::ExportBinary().string()};
  for (const std::string& word : ExportWords(device, (mnt / "book.xlsx").string())) argv.push_back(word);
  Outcome outcome;
  outcome.run = testing_support::StartProgram(argv, TrustingTheDevice())->Wait();
  std::ifstream listing(out / "listing");
  for (std::string line; std::getline(listing, line);) outcome.listing.push_back(line);
  std::sort(outcome.listing.begin(), outcome.listing.end());
  std::ifstream modes(out / "modes");
  for (std::string line; std::getline(modes, line);) outcome.modes.push_back(line);
  std::sort(outcome.modes.begin(), outcome.modes.end());
  outcome.book = ReadFile(out / "book.xlsx");
  return outcome;
}

// Runs the export on a workbook at `dir`/book.xlsx in a plain folder, its words after `prefix`
// (a program that sets limits and runs the rest), and sees what is left there.
Outcome RunInFolder(const std::filesystem::path& dir, const Inventory& inventory,
                    const std::vector<std::string>& prefix = {},
                    const std::function<void(pid_t)>& while_running = nullptr) {
  const TestDevice device(inventory.routes);
  std::vector<std::string> argv = prefix;
  argv.push_back(testing_support::ExportBinary().string());
  for (const std::string& word : ExportWords(device, (dir / "book.xlsx").string())) argv.push_back(word);
  Outcome outcome;
  auto running = testing_support::StartProgram(argv, TrustingTheDevice());
  if (while_running) while_running(running->pid());
  outcome.run = running->Wait();
  for (const testing_support::RecordedRequest& r : device.Requests())
    outcome.requests.push_back(r.method + " " + r.path);
  outcome.listing = Listing(dir);
  struct stat st = {};
  if (lstat((dir / "book.xlsx").c_str(), &st) == 0 && S_ISREG(st.st_mode)) outcome.book = ReadFile(dir / "book.xlsx");
  return outcome;
}

// A folder holding the previous workbook at book.xlsx.
std::filesystem::path FolderWithPreviousWorkbook() {
  std::filesystem::path dir = MakeTempDir();
  std::ofstream(dir / "book.xlsx", std::ios::binary) << PreviousWorkbook();
  return dir;
}

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) {
      GTEST_SKIP() << "trusting the test CA, mounting a scratch tmpfs and acting as another user need root";
    }
    ASSERT_FALSE(PreviousWorkbook().empty());
  }
};

// A full disk in either save: the save fails with the system's text and its temporary file goes.
TEST_F(FaultTest, FullDisk) {
  struct Case {
    const char* name;
    const Inventory* inventory;
    std::string mount_options;
    std::string setup;
    bool startup_fails;
    std::vector<std::string> listing;
    Book left;
  };
  const std::string copy_previous = "cp \"$out/previous.xlsx\" book.xlsx";
  const Case cases[] = {
      {"no room for either save",
       &Small(),
       "size=256k",
       copy_previous + " && { dd if=/dev/zero of=filler bs=4096 2>/dev/null; true; }",
       true,
       {"book.xlsx f 0", "filler f 0"},
       Book::kPrevious},
      {"room for the start-up save only", &Large(), "size=48k", copy_previous, false, {"book.xlsx f 0"}, Book::kEmpty},
      {"room for the inventory, not for the profiles",
       &Large(),
       "size=288k",
       copy_previous,
       false,
       {"book.xlsx f 0"},
       Book::kInventory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path out = MakeTempDir();
    const std::string no_space = "write " + ScratchPath(out) + ": No space left on device";
    const Outcome o = RunOnScratchMount(out, *c.inventory, c.mount_options, c.setup);
    EXPECT_EQ(o.run.exit_status, 1) << o.run.err;
    EXPECT_EQ(o.run.out, c.startup_fails ? no_space + "\n" : "") << "the start-up save's failure";
    EXPECT_EQ(FatalText(o.run.err), no_space);
    EXPECT_EQ(o.listing, c.listing);
    EXPECT_EQ(StateOf(o.book, PreviousWorkbook(), *c.inventory), NameOf(c.left));
  }
}

// SIGTERM while a temporary file exists, in each of the three saves (the start-up workbook, the
// inventory pass, the profiles pass). At the opening, the file exists and the program is held
// inside openat(2) until well after the signal came, which is taken once the file is registered;
// after the first write, the signal meets the file while it is synced or renamed (the
// program cannot get past the folder's sync before the signal is sent). The process ends by
// SIGTERM, the temporary file is gone, and the path holds the workbook from before the
// interrupted save or, after a completed rename, the new one.
TEST_F(FaultTest, SigtermWhileATemporaryFileExists) {
  struct Case {
    const char* name;
    int save;  // the n-th temporary file of the run
    SaveTrap::Moment moment;
    std::vector<Book> left;  // what the path may hold afterwards
  };
  using Moment = SaveTrap::Moment;
  const Case cases[] = {
      {"start-up save, at the opening", 1, Moment::kOpening, {Book::kPrevious}},
      {"start-up save, after the first write", 1, Moment::kFirstWrite, {Book::kPrevious, Book::kEmpty}},
      {"inventory save, at the opening", 2, Moment::kOpening, {Book::kEmpty}},
      {"inventory save, after the first write", 2, Moment::kFirstWrite, {Book::kEmpty, Book::kInventory}},
      {"profiles save, at the opening", 3, Moment::kOpening, {Book::kInventory}},
      {"profiles save, after the first write", 3, Moment::kFirstWrite, {Book::kInventory, Book::kComplete}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path dir = FolderWithPreviousWorkbook();
    std::optional<SaveTrap> trap;
    try {
      trap.emplace(dir, kTempPrefix, c.save, c.moment, SIGTERM, std::chrono::milliseconds(300));
    } catch (const std::runtime_error& e) {
      GTEST_SKIP() << "the kernel gives no fanotify permission events here (" << e.what() << ")";
    }
    const Outcome o = RunInFolder(dir, Large());
    EXPECT_TRUE(trap->Sprung());
    EXPECT_EQ(o.run.signal, SIGTERM) << "exit status " << o.run.exit_status << ": " << o.run.err;
    EXPECT_EQ(o.listing, std::vector<std::string>{"book.xlsx f 0"});
    const std::string state = StateOf(o.book, PreviousWorkbook(), Large());
    std::vector<std::string> allowed;
    allowed.reserve(c.left.size());
    for (const Book b : c.left) allowed.emplace_back(NameOf(b));
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), state), allowed.end()) << state;
  }
}

// A file-size limit (ulimit -f) fails the write instead of killing the process.
TEST_F(FaultTest, FileSizeLimit) {
  struct Case {
    const char* name;
    const Inventory* inventory;
    std::string limit;  // bytes
    bool startup_fails;
    Book left;
  };
  const Case cases[] = {
      {"below the start-up workbook", &Small(), "2048", true, Book::kPrevious},
      {"above the start-up workbook, below the inventory", &Large(), "65536", false, Book::kEmpty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path dir = FolderWithPreviousWorkbook();
    const std::string too_large = "write " + (dir / "book.xlsx").string() + ": File too large";
    const Outcome o = RunInFolder(dir, *c.inventory, {"prlimit", "--fsize=" + c.limit});
    EXPECT_EQ(o.run.exit_status, 1) << o.run.err;
    EXPECT_EQ(o.run.out, c.startup_fails ? too_large + "\n" : "") << "the start-up save's failure";
    EXPECT_EQ(FatalText(o.run.err), too_large);
    EXPECT_EQ(o.listing, std::vector<std::string>{"book.xlsx f 0"});
    EXPECT_EQ(StateOf(o.book, PreviousWorkbook(), *c.inventory), NameOf(c.left));
  }
}

// A sticky, world-writable folder (like /tmp) where another user planted the workbook's name: a
// link to a file only root may write, or a file of their own. Neither is written through or
// replaced; root's own link is.
TEST_F(FaultTest, PlantedByAnotherUserInASharedFolder) {
  struct Case {
    const char* name;
    std::string setup;
    std::string failure;  // after "open PATH: "; empty when the export succeeds
    std::vector<std::string> listing;
    std::string book;  // the bytes at the path afterwards, when not the victim's
    bool victim_written;
  };
  const std::string as_other =
      "setpriv --reuid=" + std::to_string(kOtherUser) + " --regid=" + std::to_string(kOtherUser) + " --clear-groups ";
  const Case cases[] = {
      {"another user's link to a file only root may write",
       as_other + "ln -s \"$out/victim\" book.xlsx",
       "Permission denied",
       {"book.xlsx l 4242"},
       "root's own file\n",
       false},
      {"another user's file",
       as_other + "sh -c 'echo planted > book.xlsx'",
       "Permission denied",
       {"book.xlsx f 4242"},
       "planted\n",
       false},
      {"root's own link", "ln -s \"$out/victim\" book.xlsx", "", {"book.xlsx l 0"}, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path out = MakeTempDir();
    std::ofstream(out / "victim") << "root's own file\n";
    ASSERT_EQ(chmod((out / "victim").c_str(), 0644), 0);
    const Outcome o = RunOnScratchMount(out, Small(), "mode=1777,size=1m", c.setup);
    EXPECT_EQ(o.listing, c.listing);
    const std::string victim = ReadFile(out / "victim");
    if (c.failure.empty()) {
      EXPECT_EQ(o.run.exit_status, 0) << o.run.err;
      EXPECT_EQ(o.run.out, "");
      EXPECT_EQ(o.run.err, "");
    } else {
      const std::string refused = "open " + ScratchPath(out) + ": " + c.failure;
      EXPECT_EQ(o.run.exit_status, 1);
      EXPECT_EQ(o.run.out, refused + "\n") << "the start-up save's failure";
      EXPECT_EQ(FatalText(o.run.err), refused);
      EXPECT_EQ(o.book, c.book);
    }
    if (c.victim_written) {
      EXPECT_EQ(StateOf(victim, PreviousWorkbook(), Small()), NameOf(Book::kComplete));
    } else {
      EXPECT_EQ(victim, "root's own file\n");
    }
  }
}

// Targets that are not regular files stay as they are: a FIFO (never opened, so nothing blocks), a
// device node, and a link loop. The device node is one of our own, the same as /dev/null: a save
// that went wrong here must not take the system's /dev/null with it.
TEST_F(FaultTest, TargetsThatAreNotRegularFiles) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> plant;
    std::string failure;  // after "open PATH: "
    std::vector<std::string> listing;
  };
  const Case cases[] = {
      {"a FIFO",
       [](const std::filesystem::path& dir) { mkfifo((dir / "book.xlsx").c_str(), 0644); },
       "Is a named pipe",
       {"book.xlsx p 0"}},
      {"a link to a FIFO",
       [](const std::filesystem::path& dir) {
         mkfifo((dir / "fifo").c_str(), 0644);
         std::filesystem::create_symlink("fifo", dir / "book.xlsx");
       },
       "Is a named pipe",
       {"book.xlsx l 0", "fifo p 0"}},
      {"a link to a device node",
       [](const std::filesystem::path& dir) {
         mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3));
         std::filesystem::create_symlink("null", dir / "book.xlsx");
       },
       "Is a character device",
       {"book.xlsx l 0", "null c 0"}},
      {"a link loop",
       [](const std::filesystem::path& dir) {
         std::filesystem::create_symlink("loop.xlsx", dir / "book.xlsx");
         std::filesystem::create_symlink("book.xlsx", dir / "loop.xlsx");
       },
       "Too many levels of symbolic links",
       {"book.xlsx l 0", "loop.xlsx l 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path dir = MakeTempDir();
    c.plant(dir);
    const std::string refused = "open " + (dir / "book.xlsx").string() + ": " + c.failure;
    const Outcome o = RunInFolder(dir, Small());
    EXPECT_EQ(o.run.exit_status, 1);
    EXPECT_EQ(o.run.out, refused + "\n") << "the start-up save's failure";
    EXPECT_EQ(FatalText(o.run.err), refused);
    EXPECT_EQ(o.listing, c.listing);
  }
}

// Between the inventory save and the profiles pass, the path is replaced: by another run's
// workbook, a FIFO, a root-owned link to a device node of our own, a folder. The save trap holds
// the opening of the folder that follows the inventory save's rename (the run's second; the
// start-up save's is the first) and makes the swap meanwhile. The profiles pass works from what its
// run saved, whatever is at the path, so nothing there is opened and nothing blocks; the final save
// then replaces another workbook (a regular file of root's) and refuses the rest as any save does.
TEST_F(FaultTest, PathReplacedBeforeTheProfilesPass) {
  using Folder = std::filesystem::path;
  struct Case {
    const char* name;
    // Makes, in `spare` (another folder on the same file system) and in the workbook's folder
    // `dir`, what the swap puts at the path: the entry `spare`/entry.
    std::function<bool(const Folder& dir, const Folder& spare)> prepare;
    std::string failure;  // after "open PATH: "; empty when the export succeeds
    std::vector<std::string> listing;
  };
  auto file = [](const std::string& bytes) {
    return [bytes](const Folder&, const Folder& spare) {
      std::ofstream(spare / "entry", std::ios::binary) << bytes;
      return ReadFile(spare / "entry") == bytes;
    };
  };
  const Case cases[] = {
      {"another run's start-up workbook", file(EmptyWorkbook()), "", {"book.xlsx f 0"}},
      {"the previous workbook", file(PreviousWorkbook()), "", {"book.xlsx f 0"}},
      {"a FIFO",
       [](const Folder&, const Folder& spare) { return mkfifo((spare / "entry").c_str(), 0644) == 0; },
       "Is a named pipe",
       {"book.xlsx p 0"}},
      {"a link to a device node",
       [](const Folder& dir, const Folder& spare) {
         return mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                symlink("null", (spare / "entry").c_str()) == 0;
       },
       "Is a character device",
       {"book.xlsx l 0", "null c 0"}},
      {"a folder",
       [](const Folder&, const Folder& spare) { return mkdir((spare / "entry").c_str(), 0755) == 0; },
       "Is a directory",
       {"book.xlsx d 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Folder dir = FolderWithPreviousWorkbook();
    const Folder spare = MakeTempDir();
    ASSERT_TRUE(c.prepare(dir, spare));
    const std::string path = (dir / "book.xlsx").string();
    bool swapped = false;
    // A folder cannot be renamed over a file: the file goes first.
    auto swap = [&] {
      const std::string entry = (spare / "entry").string();
      struct stat st = {};
      if (lstat(entry.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && unlink(path.c_str()) != 0) return;
      swapped = rename(entry.c_str(), path.c_str()) == 0;
    };
    std::optional<SaveTrap> trap;
    try {
      trap.emplace(dir, 2, swap);
    } catch (const std::runtime_error& e) {
      GTEST_SKIP() << "the kernel gives no fanotify permission events here (" << e.what() << ")";
    }
    const Outcome o = RunInFolder(dir, Small());
    trap.reset();
    EXPECT_TRUE(swapped) << "the trap did not spring after the inventory save";
    EXPECT_FALSE(o.run.timed_out) << "the run blocked";
    EXPECT_EQ(o.run.out, "");
    EXPECT_EQ(o.listing, c.listing);
    // The profiles pass ran, on what its run saved, up to its save.
    EXPECT_EQ(o.requests.empty() ? "" : o.requests.back(), "GET /mgmt/tm/ltm/virtual/?expandSubcollections=true");
    if (c.failure.empty()) {
      EXPECT_EQ(o.run.exit_status, 0) << o.run.err;
      EXPECT_EQ(o.run.err, "");
      EXPECT_EQ(Difference(o.book, FinishedRows(Small())), "");
    } else {
      EXPECT_EQ(o.run.exit_status, 1) << o.run.err;
      EXPECT_EQ(FatalText(o.run.err), "open " + path + ": " + c.failure);
    }
  }
}

// Between the inventory save and the profiles pass, the saved file is rewritten in place by
// someone who may write it (the same user's sync job, another run, anyone when its mode allows):
// with another workbook that holds only one of the rows, cut to half, grown to a sparse 3 GiB
// (under a memory limit that a read of it could not pass), or with its own bytes again. The save
// trap holds the opening of the folder that follows the inventory save's rename and rewrites the
// file meanwhile, through a second name in another folder: an opening in the watched folder would
// wait for the trap itself. The profiles pass works from the bytes its run saved, so each run
// ends with status 0 over the finished workbook, every listed row with its profiles.
TEST_F(FaultTest, SavedFileRewrittenInPlaceBeforeTheProfilesPass) {
  const Inventory& inventory = Small();
  const std::string one_row = [&] {
    workbook::Workbook book = workbook::Workbook::Create();
    const std::vector<Row> rows = FinishedRows(inventory);
    for (std::uint32_t r = 0; r < 2; ++r) {
      for (std::uint32_t c = 0; c < rows[r].size(); ++c) {
        if (r == 1 && c == 6) continue;  // column G, as the inventory pass leaves it
        EXPECT_TRUE(book.SetCell(r + 1, c + 1, rows[r][c]).has_value());
      }
    }
    const std::filesystem::path file = MakeTempDir() / "one-row.xlsx";
    EXPECT_TRUE(book.Save(file.string()).has_value());
    return ReadFile(file);
  }();
  ASSERT_FALSE(one_row.empty());
  auto replace_with = [](const std::string& bytes) {
    return [bytes](int fd) {
      return ftruncate(fd, 0) == 0 && pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    };
  };
  struct Case {
    const char* name;
    std::function<bool(int fd)> rewrite;  // the saved file, open for reading and writing
    std::vector<std::string> prefix;      // what the run is started under
  };
  std::vector<Case> cases = {
      {"another workbook with one of the rows", replace_with(one_row), {}},
      {"cut to half",
       [](int fd) {
         struct stat st = {};
         return fstat(fd, &st) == 0 && ftruncate(fd, st.st_size / 2) == 0;
       },
       {}},
      {"its own bytes again",
       [](int fd) {
         struct stat st = {};
         if (fstat(fd, &st) != 0) return false;
         std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
         return pread(fd, bytes.data(), bytes.size(), 0) == st.st_size && ftruncate(fd, 0) == 0 &&
                pwrite(fd, bytes.data(), bytes.size(), 0) == st.st_size;
       },
       {}},
  };
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's shadow memory does not fit under such a limit
  cases.push_back({"grown to a sparse 3 GiB",
                   [](int fd) { return ftruncate(fd, off_t{3} << 30) == 0; },
                   {"prlimit", "--as=2000000000"}});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path dir = FolderWithPreviousWorkbook();
    const std::filesystem::path spare = MakeTempDir();  // on the same file system: /tmp
    const std::string path = (dir / "book.xlsx").string();
    bool rewritten = false;
    auto rewrite = [&] {
      const std::string alias = (spare / "alias").string();
      if (link(path.c_str(), alias.c_str()) != 0) return;
      const int fd = open(alias.c_str(), O_RDWR | O_CLOEXEC);
      std::ignore = unlink(alias.c_str());  // the open descriptor is all the rewrite needs
      if (fd < 0) return;
      rewritten = c.rewrite(fd);
      close(fd);
    };
    std::optional<SaveTrap> trap;
    try {
      trap.emplace(dir, 2, rewrite);
    } catch (const std::runtime_error& e) {
      GTEST_SKIP() << "the kernel gives no fanotify permission events here (" << e.what() << ")";
    }
    const Outcome o = RunInFolder(dir, inventory, c.prefix);
    trap.reset();
    EXPECT_TRUE(rewritten) << "the trap did not rewrite the file after the inventory save";
    EXPECT_EQ(o.run.exit_status, 0) << "signal " << o.run.signal << ": " << o.run.err;
    EXPECT_EQ(o.run.err, "");
    EXPECT_EQ(o.run.out, "");
    EXPECT_EQ(o.listing, std::vector<std::string>{"book.xlsx f 0"});
    EXPECT_EQ(Difference(o.book, FinishedRows(inventory)), "");
  }
}

// Two exports at once on one path, from devices with different inventories whose server names
// are the same (a run that read the other's rows would find its servers there and mix the two).
// Whatever the order of their six saves, both runs finish (a failing one would at least have to say
// why in one report line; that is checked to show it), neither ends with 0 over a workbook without
// its rows, and the path ends as the finished workbook of one of them, nothing beside it.
TEST_F(FaultTest, TwoRunsAtOnceOnOnePath) {
  const Inventory three = MakeInventory(3, 12, 8);
  const Inventory five = MakeInventory(5, 8, 12);
  const TestDevice device_three(three.routes);
  const TestDevice device_five(five.routes);
  const std::vector<Row> finished[] = {FinishedRows(three), FinishedRows(five)};
  for (int round = 0; round < 15; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::filesystem::path dir = FolderWithPreviousWorkbook();
    const std::string path = (dir / "book.xlsx").string();
    std::vector<std::string> argv = {testing_support::ExportBinary().string()};
    for (const std::string& word : ExportWords(device_three, path)) argv.push_back(word);
    auto run_three = testing_support::StartProgram(argv, TrustingTheDevice());
    argv.resize(1);
    for (const std::string& word : ExportWords(device_five, path)) argv.push_back(word);
    auto run_five = testing_support::StartProgram(argv, TrustingTheDevice());
    const RunResult runs[] = {run_three->Wait(), run_five->Wait()};

    const std::string book = ReadFile(path);
    std::vector<std::string> differences;  // from the finished workbooks of the runs that ended with 0
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i == 0 ? "three servers" : "five servers");
      EXPECT_EQ(runs[i].out, "");
      if (runs[i].exit_status == 0) {
        EXPECT_EQ(runs[i].err, "");
        if (differences.empty() || !differences.back().empty()) differences.push_back(Difference(book, finished[i]));
      } else {
        EXPECT_EQ(runs[i].exit_status, 1) << "signal " << runs[i].signal << ": " << runs[i].err;
        EXPECT_EQ(FatalText(runs[i].err).rfind("not one fatal report line", 0), std::string::npos) << runs[i].err;
        ADD_FAILURE() << "ended with " << runs[i].exit_status << ": " << runs[i].err;
      }
    }
    EXPECT_TRUE(!differences.empty() && differences.back().empty())
        << "the path is the finished workbook of neither run that ended with 0: "
        << ::testing::PrintToString(differences);
    EXPECT_EQ(Listing(dir), std::vector<std::string>{"book.xlsx f 0"});
  }
}

// A workbook's mode comes from the file it replaces only when that file is ours to keep: another
// user's hard link to a file of root's, in a shared folder, lends nothing (nor does a setgid bit and
// group there), and the name is replaced, not the file written through; root's own file keeps its
// mode. The run's umask is 022.
TEST_F(FaultTest, ModeOfTheSavedWorkbook) {
  struct Case {
    const char* name;
    std::string setup;
    std::vector<std::string> modes;  // "name mode owner group links" afterwards
  };
  const std::string as_other =
      "setpriv --reuid=" + std::to_string(kOtherUser) + " --regid=" + std::to_string(kOtherUser) + " --clear-groups ";
  const Case cases[] = {
      {"another user's hard link to root's 0666 file",
       "echo root > rootfile && chmod 0666 rootfile && " + as_other + "ln rootfile book.xlsx",
       {"book.xlsx 644 0 0 1", "rootfile 666 0 0 1"}},
      {"another user's hard link to root's setgid file of group nogroup",
       "echo root > rootfile && chgrp nogroup rootfile && chmod 02666 rootfile && " + as_other +
           "ln rootfile book.xlsx",
       {"book.xlsx 644 0 0 1", "rootfile 2666 0 65534 1"}},
      {"root's own 0640 file", "cp \"$out/previous.xlsx\" book.xlsx && chmod 0640 book.xlsx", {"book.xlsx 640 0 0 1"}},
  };
  const mode_t umask_before = umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path out = MakeTempDir();
    const Outcome o = RunOnScratchMount(out, Small(), "mode=1777,size=1m", c.setup);
    EXPECT_EQ(o.run.exit_status, 0) << o.run.err;
    EXPECT_EQ(o.run.err, "");
    EXPECT_EQ(o.modes, c.modes);
    EXPECT_EQ(Difference(o.book, FinishedRows(Small())), "");
  }
  umask(umask_before);
}

}  // namespace
