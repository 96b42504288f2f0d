// Benchmark of the workbook layer against libxlsxwriter: 100,000 inventory rows of 12 texts written
// and saved, and the same followed by column G filled and a second save; wall and CPU time, peak memory and file size,
// each the best of the runs.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xlsxwriter.h>

#include "workbook/workbook.hpp"

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 12;
const char* const kHeader[kColumns] = {"Partition", "Name", "Destination", "Description", "Source",    "Protocol",
                                       "Profiles",  "Pool", "Members",     "SNAT Type",   "SNAT Pool", "Rules"};

// The text of data row `i` (from 0) in column `c`: names and addresses unique per row, the rest
// drawn from small sets as on a real device.
void RowText(int i, int c, std::string& out) {
  static const char* const kProfiles[] = {
      "http tcp clientssl", "tcp", "http tcp", "fastL4", "http oneconnect tcp clientssl serverssl", "udp"};
  static const char* const kSnat[] = {"automap", "snat", "none"};
  out.clear();
  switch (c) {
    case 0: out = i % 7 == 0 ? "Tenant_" + std::to_string(i % 20) : "Common"; break;
    case 1: out = "vs_app" + std::to_string(i) + "_443"; break;
    case 2:
      out = "10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." +
            std::to_string(i % 256) + (i % 3 == 0 ? ":80" : ":443");
      break;
    case 3: out = "Application " + std::to_string(i % 500) + " frontend"; break;
    case 4: out = i % 11 == 0 ? "192.168.0.0/16" : "0.0.0.0/0"; break;
    case 5: out = i % 13 == 0 ? "udp" : "tcp"; break;
    case 6: out = kProfiles[i % 6]; break;
    case 7: out = "pool_app" + std::to_string(i % 3000); break;
    case 8: {
      const std::string net = "10.0." + std::to_string(i % 250) + ".";
      out = net + "1:80 " + net + "2:80";
      break;
    }
    case 9: out = kSnat[i % 3]; break;
    case 10: out = i % 3 == 1 ? "snatpool_" + std::to_string(i % 10) : ""; break;
    case 11: out = "_sys_https_redirect irule_log_" + std::to_string(i % 50); break;
  }
}

// Every cell set here lies within the sheet; a failure is a fault of the layer measured.
bool SetCell(workbook::Workbook& book, int row, int column, std::string_view text) {
  auto set = book.SetCell(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column), text);
  if (!set) std::cerr << "set: " << set.error().text << '\n';
  return set.has_value();
}

// The rows written and saved; with `fill_profiles`, then column G filled in and saved again, as a
// run's two passes do with the one workbook.
int OursWrite(const std::string& path, bool fill_profiles) {
  workbook::Workbook book = workbook::Workbook::Create();
  std::string text;
  for (int c = 0; c < kColumns; ++c) {
    if (!SetCell(book, 1, c + 1, kHeader[c])) return 1;
  }
  for (int i = 0; i < kRows; ++i) {
    for (int c = 0; c < kColumns; ++c) {
      RowText(i, c, text);
      if (!SetCell(book, i + 2, c + 1, text)) return 1;
    }
  }
  auto saved = book.Save(path);
  if (saved && fill_profiles) {
    for (int i = 0; i < kRows; ++i) {
      if (!SetCell(book, i + 2, 7, "http tcp clientssl serverssl")) return 1;
    }
    saved = book.Save(path);
  }
  if (!saved) std::cerr << "save: " << saved.error().text << '\n';
  return saved ? 0 : 1;
}

int XlsxwriterWrite(const std::string& path) {
  lxw_workbook* book = workbook_new(path.c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet1");
  std::string text;
  for (int c = 0; c < kColumns; ++c) worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), kHeader[c], nullptr);
  for (int i = 0; i < kRows; ++i) {
    for (int c = 0; c < kColumns; ++c) {
      RowText(i, c, text);
      worksheet_write_string(sheet, static_cast<lxw_row_t>(i + 1), static_cast<lxw_col_t>(c), text.c_str(), nullptr);
    }
  }
  return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}

struct Measure {
  double wall_ms = 0;
  double cpu_ms = 0;  // user + system: steadier than wall time on a shared machine
  double peak_mib = 0;
  long long bytes = 0;
  bool ok = false;
};

// Runs `work` in a child process so its peak memory is its own.
Measure RunChild(const std::function<int()>& work, const std::string& path) {
  Measure m;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) _exit(work());
  int status = 0;
  struct rusage usage = {};
  wait4(pid, &status, 0, &usage);
  m.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  m.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
  };
  m.cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
  struct stat st = {};
  if (stat(path.c_str(), &st) == 0) m.bytes = st.st_size;
  m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  char folder[] = "/tmp/bench-workbook-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string ours = std::string(folder) + "/ours.xlsx";
  const std::string theirs = std::string(folder) + "/libxlsxwriter.xlsx";

  struct Row {
    const char* name;
    std::function<int()> work;
    std::string path;
    Measure best;
  };
  Row rows[] = {
      {"ours-write", [&] { return OursWrite(ours, false); }, ours, {}},
      {"ours-write-save-fill-G-save", [&] { return OursWrite(ours, true); }, ours, {}},
      {"libxlsxwriter-write", [&] { return XlsxwriterWrite(theirs); }, theirs, {}},
  };
  for (int run = 0; run < runs; ++run) {
    for (Row& row : rows) {
      const Measure m = RunChild(row.work, row.path);
      if (!m.ok) {
        std::cerr << row.name << " failed\n";
        return 1;
      }
      if (run == 0 || m.wall_ms < row.best.wall_ms) row.best.wall_ms = m.wall_ms;
      if (run == 0 || m.cpu_ms < row.best.cpu_ms) row.best.cpu_ms = m.cpu_ms;
      if (run == 0 || m.peak_mib < row.best.peak_mib) row.best.peak_mib = m.peak_mib;
      row.best.bytes = m.bytes;
    }
  }
  std::printf("%d rows x %d cells, best of %d runs\n", kRows, kColumns, runs);
  std::printf("%-26s %10s %10s %14s %12s\n", "", "wall ms", "CPU ms", "peak RSS MiB", "file bytes");
  for (const Row& row : rows) {
    std::printf("%-26s %10.0f %10.0f %14.1f %12lld\n", row.name, row.best.wall_ms, row.best.cpu_ms, row.best.peak_mib,
                row.best.bytes);
  }
  const Measure& a = rows[0].best;
  const Measure& x = rows[2].best;
  std::printf("ours/libxlsxwriter: CPU time %.2f, memory %.2f, size %.2f\n", a.cpu_ms / x.cpu_ms,
              a.peak_mib / x.peak_mib, static_cast<double>(a.bytes) / static_cast<double>(x.bytes));
  unlink(ours.c_str());
  unlink(theirs.c_str());
  rmdir(folder);
  return 0;
}
