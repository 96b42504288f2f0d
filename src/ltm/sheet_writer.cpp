// Tag reading of the sheet writer.
#include "ltm/sheet_writer.hpp"

namespace ltm {
namespace {

// `quoted` starts and ends with '"'; nullopt for an escape that is not \" or \\ .
std::optional<std::string> Unquote(std::string_view quoted) {
  std::string value;
  const std::string_view body = quoted.substr(1, quoted.size() - 2);
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\') {
      value.push_back(body[i]);
      continue;
    }
    if (++i == body.size() || (body[i] != '"' && body[i] != '\\')) return std::nullopt;
    value.push_back(body[i]);
  }
  return value;
}

}  // namespace

std::optional<std::string> TagLookup(std::string_view tag, std::string_view key) {
  while (!tag.empty()) {
    while (!tag.empty() && tag.front() == ' ') tag.remove_prefix(1);
    if (tag.empty()) break;
    std::size_t i = 0;
    while (i < tag.size() && static_cast<unsigned char>(tag[i]) > ' ' && tag[i] != ':' &&
           tag[i] != '"' && tag[i] != 0x7F) {
      ++i;
    }
    if (i == 0 || i + 1 >= tag.size() || tag[i] != ':' || tag[i + 1] != '"') break;
    const std::string_view name = tag.substr(0, i);
    tag.remove_prefix(i + 1);
    // tag now starts at the opening quote; find the closing one, stepping over escapes.
    i = 1;
    while (i < tag.size() && tag[i] != '"') {
      if (tag[i] == '\\') ++i;
      ++i;
    }
    if (i >= tag.size()) break;
    const std::string_view quoted = tag.substr(0, i + 1);
    tag.remove_prefix(i + 1);
    if (name == key) return Unquote(quoted);
  }
  return std::nullopt;
}

namespace sheet_writer_detail {

std::string ColumnTitle(std::string_view tag) { return TagLookup(tag, "xlsx").value_or(""); }

}  // namespace sheet_writer_detail
}  // namespace ltm
