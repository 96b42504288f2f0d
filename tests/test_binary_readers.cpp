// End-to-end tests of the workbook as the programs people open it with read it: the built
// ltm-export writes the demo configuration and a configuration of hostile texts from the scripted
// device, and every cell is compared as read by openpyxl, LibreOffice (headless, CSV
// export) and gnumeric (ssconvert). What each reader shows differently is written down per reader:
// - LibreOffice turns CR LF and a lone CR into LF;
// - gnumeric does not decode the _xHHHH_ escape at all: it shows the stored form;
// - openpyxl 3.0.9 decodes no _xHHHH_ escape either, but deletes every "x005F_" it finds.
// Our writer stores CR and control characters as _xHHHH_ and a literal _xHHHH_ as _x005F_xHHHH_;
// a text of more than 32767 bytes is cut there, at a character boundary.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/device_script.hpp"
#include "support/openpyxl_reader.hpp"
#include "support/paths.hpp"
#include "support/run_binary.hpp"
#include "support/spreadsheet_reader.hpp"
#include "support/test_device.hpp"
#include "workbook/workbook.hpp"

namespace {

using testing_support::Answer;
using testing_support::Route;
using testing_support::RunResult;
using testing_support::TestDevice;

// Cells by reference; an empty text stands for an empty or missing cell.
using Cells = std::map<std::string, std::string>;

const std::vector<std::string> kHeaderRow = {"partition",    "virtualservername", "destination", "description",
                                             "source",       "vs_ip_protocol",    "profiles",    "pool_name",
                                             "pool_members", "snat_type",         "snat_pool",   "irules"};

std::string Ref(int column, int row) { return std::string(1, static_cast<char>('A' + column)) + std::to_string(row); }

Cells FromRows(const std::vector<std::vector<std::string>>& rows) {
  Cells cells;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      cells[Ref(static_cast<int>(c), static_cast<int>(r) + 1)] = rows[r][c];
  }
  return cells;
}

// Exports from `device` into a fresh workbook and gives its path.
std::filesystem::path Export(TestDevice& device) {
  std::filesystem::path path = testing_support::MakeTempDir() / "inventory.xlsx";
  testing_support::RunOptions options;
  options.trust_ca = testing_support::TestCertificates().ca_pem;
  options.cwd = std::filesystem::temp_directory_path();
  const RunResult run =
      testing_support::RunBinary({"-a", device.address(), "-u", "admin", "-p", "s3cret", "-f", path.string()}, options);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return path;
}

// What each reader read, by reader name.
std::map<std::string, Cells> ReadWithEveryReader(const std::filesystem::path& path) {
  std::map<std::string, Cells> read;
  Result<testing_support::OpenpyxlView> view = testing_support::ReadWithOpenpyxl(path);
  if (view) {
    EXPECT_TRUE(view->warnings.empty()) << view->warnings.front();
    for (const auto& [ref, cell] : view->Sheet("Sheet1").cells) {
      read["openpyxl"][ref] = cell.type == "s" ? cell.value : "<" + cell.type + ">" + cell.value;
    }
  } else {
    ADD_FAILURE() << view.error().text;
  }
  for (const char* program : {"libreoffice", "gnumeric"}) {
    Result<testing_support::SpreadsheetView> sheet = testing_support::ReadWithSpreadsheetProgram(program, path);
    if (!sheet) {
      ADD_FAILURE() << sheet.error().text;
      continue;
    }
    EXPECT_EQ(sheet->messages, std::vector<std::string>{}) << program << " said something about the file";
    read[program] = sheet->cells;
  }
  return read;
}

// Every cell that either side has, compared; empty and missing cells count as the same.
void ExpectCells(const std::string& reader, const Cells& read, const Cells& expected) {
  SCOPED_TRACE(reader);
  Cells all = expected;
  for (const auto& [ref, text] : read) all.emplace(ref, "");
  for (const auto& [ref, unused] : all) {
    const auto got = read.find(ref);
    const auto want = expected.find(ref);
    EXPECT_EQ(got == read.end() ? "" : got->second, want == expected.end() ? "" : want->second) << ref;
  }
}

TEST(ReadersTest, TheDemoWorkbookReadsTheSameInEveryReader) {
  const std::filesystem::path script = testing_support::MakeTempDir() / "device.json";
  const RunResult made =
      testing_support::StartProgram({"python3", (testing_support::SourceDir() / "tools/device_config.py").string(),
                                     "--sample", "--script", script.string()})
          ->Wait();
  ASSERT_EQ(made.exit_status, 0) << made.err;
  TestDevice device(testing_support::RoutesFromScript(script));

  // The expected rows, written out by hand from the sample configuration in tools/device_config.py.
  std::vector<std::vector<std::string>> rows;
  const std::string tsv =
      testing_support::ReadFile(testing_support::SourceDir() / "tests/fixtures/sample-inventory.tsv");
  std::size_t start = 0;
  while (start < tsv.size()) {
    const std::size_t end = tsv.find('\n', start);
    const std::string line = tsv.substr(start, end - start);
    start = end == std::string::npos ? tsv.size() : end + 1;
    std::vector<std::string> row;
    std::size_t from = 0;
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
      row.push_back(line.substr(from, tab - from));
    row.push_back(line.substr(from));
    rows.push_back(row);
  }
  ASSERT_EQ(rows.size(), 8u);
  ASSERT_EQ(rows[0], kHeaderRow);

  const std::map<std::string, Cells> read = ReadWithEveryReader(Export(device));
  ASSERT_EQ(read.size(), 3u);
  for (const auto& [reader, cells] : read) ExpectCells(reader, cells, FromRows(rows));
}

// A JSON string literal for `text`, every control character as \u00XX.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(ReadersTest, HostileTextsReadAsDocumentedInEveryReader) {
  struct Case {
    std::string name;      // the virtual server's name
    std::string served;    // its description as the device served it
    std::string openpyxl;  // column D as each reader shows it
    std::string libreoffice;
    std::string gnumeric;
  };
  using namespace std::string_literals;
  const std::string ascii_40k(40000, 'd');
  // Split where a hex escape would otherwise run on into the next letter.
  const std::string control =
      "a\x01"
      "b\x07"
      "c\x08"
      "d\x0B"
      "e\x0C"
      "f\x1B"
      "g\x1F"
      "h\ti\x7Fj";
  const std::string control_escaped = "a_x0001_b_x0007_c_x0008_d_x000B_e_x000C_f_x001B_g_x001F_h\ti\x7Fj";
  const Case cases[] = {
      {"xml_vs", R"(<b>&amp; "quoted" 'single' </b> & < > ]]>)", R"(<b>&amp; "quoted" 'single' </b> & < > ]]>)",
       R"(<b>&amp; "quoted" 'single' </b> & < > ]]>)", R"(<b>&amp; "quoted" 'single' </b> & < > ]]>)"},
      {"control_vs", control, control_escaped, control, control_escaped},
      {"nul_vs", "a\0b"s, "a_x0000_b", "a\0b"s, "a_x0000_b"},
      {"line_ends_vs", "line1\r\nline2\rline3\nline4", "line1_x000D_\nline2_x000D_line3\nline4",
       "line1\nline2\nline3\nline4", "line1_x000D_\nline2_x000D_line3\nline4"},
      {"escape_vs", "_x0041_ and _x005F_ and _x0041 and _X0041_ and _x00e9_",
       "_x0041_ and _ and _x0041 and _X0041_ and _x00e9_", "_x0041_ and _x005F_ and _x0041 and _X0041_ and _x00e9_",
       "_x005F_x0041_ and _x005F_x005F_ and _x0041 and _X0041_ and _x005F_x00e9_"},
      {"blanks_vs", "  padded both  ", "  padded both  ", "  padded both  ", "  padded both  "},
      {"tab_vs", "\ttab first, blank last ", "\ttab first, blank last ", "\ttab first, blank last ",
       "\ttab first, blank last "},
      {"non_ascii_vs", "Zürich – 東京 – 🚀 – Ελληνικά – \u00A0nbsp", "Zürich – 東京 – 🚀 – Ελληνικά – \u00A0nbsp",
       "Zürich – 東京 – 🚀 – Ελληνικά – \u00A0nbsp", "Zürich – 東京 – 🚀 – Ελληνικά – \u00A0nbsp"},
      // 40,000 bytes, cut at 32767.
      {"long_ascii_vs", ascii_40k, std::string(32767, 'd'), std::string(32767, 'd'), std::string(32767, 'd')},
      // 40,000 bytes of two-byte characters: the cut at 32767 bytes would split one, so 32766 stay.
      {"long_utf8_vs", Repeat("é", 20000), Repeat("é", 16383), Repeat("é", 16383), Repeat("é", 16383)},
  };
  // One more server whose name itself is hostile: the profiles pass still finds its row.
  const std::string hostile_name = R"(<&> "Zürich" vs)";

  std::string items;
  for (const Case& c : cases) {
    items += R"({"kind":"tm:ltm:virtual:virtualstate","name":)" + JsonString(c.name) +
             R"(,"partition":"Common","destination":"/Common/10.0.0.1:80","description":)" + JsonString(c.served) +
             "},";
  }
  const std::string named = R"({"kind":"tm:ltm:virtual:virtualstate","name":)" + JsonString(hostile_name) +
                            R"(,"partition":"Common","destination":"/Common/10.0.0.2:443")";
  const std::string plain = "{\"items\":[" + items + named + "}]}";
  const std::string expanded =
      "{\"items\":[" + items + named + R"(,"profilesReference":{"items":[{"name":"tcp"},{"name":"clientssl"}]}}]})";
  const testing_support::Headers json = {{"Content-Type", "application/json"}};
  TestDevice device({
      Route{"POST",
            "/mgmt/tm/transaction",
            false,
            {Answer{.headers = json, .body = R"({"transId":7,"state":"STARTED"})"}}},
      Route{"GET", "/mgmt/tm/ltm/virtual/", false, {Answer{.headers = json, .body = plain}}},
      Route{
          "GET", "/mgmt/tm/ltm/virtual/?expandSubcollections=true", false, {Answer{.headers = json, .body = expanded}}},
  });

  const std::map<std::string, Cells> read = ReadWithEveryReader(Export(device));
  ASSERT_EQ(read.size(), 3u);
  for (const auto& [reader, cells] : read) {
    std::vector<std::vector<std::string>> rows = {kHeaderRow};
    for (const Case& c : cases) {
      const std::string& description = reader == "openpyxl"      ? c.openpyxl
                                       : reader == "libreoffice" ? c.libreoffice
                                                                 : c.gnumeric;
      rows.push_back({"Common", c.name, "10.0.0.1:80", description, "", "", "", "", "", "", "", ""});
    }
    rows.push_back({"Common", hostile_name, "10.0.0.2:443", "", "", "", "tcp clientssl", "", "", "", "", ""});
    ExpectCells(reader, cells, FromRows(rows));
  }
}

}  // namespace
