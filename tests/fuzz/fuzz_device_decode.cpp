// libFuzzer target: the device-answer decoders on arbitrary bytes, handed over as an answer body
// arrives (in a buffer, with its padding), checked against simdjson's validating DOM parse.
//
// Every decoder reads only the first JSON value of a body, which must be an object. So:
// - a decoder that accepts the bytes must find that some leading part of them ending in "}" is one
//   JSON object to the validating parse;
// - when the validating parse accepts the whole body, a decoder may refuse it only for a key of
//   another kind (a text "PATH: expected KIND, got KIND"), never as malformed JSON;
// - an accepted listing holds the items and names that the validating parse sees (the last of
//   repeated keys wins, null leaves what came before);
// - decoding the same body twice gives the same outcome.
// A broken rule aborts, which libFuzzer reports as a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <simdjson.h>

#include "device/decode.hpp"
#include "error.hpp"
#include "os/buffer.hpp"

namespace {

namespace dom = simdjson::dom;

[[noreturn]] void Broken(const char* rule, std::string_view bytes, const std::string& detail) {
  // Nothing is left to do when even this write fails: the abort is the report.
  std::ignore = std::fprintf(stderr, "broken rule: %s\nbody (%zu bytes): %.*s\ndetail: %s\n", rule, bytes.size(),
                             static_cast<int>(bytes.size()), bytes.data(), detail.c_str());
  std::abort();
}

dom::parser& Parser() {
  static dom::parser parser;
  return parser;
}

bool ParsesAsObject(std::string_view bytes, dom::element& root) {
  return Parser().parse(bytes.data(), bytes.size(), true).get(root) == simdjson::SUCCESS && root.is_object();
}

// Where the first top-level value closes when brackets are counted outside strings; 0 when never.
size_t ClosingBracketEnd(std::string_view bytes) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return i + 1;
    }
  }
  return 0;
}

// The leading part of `bytes` that is one JSON object, or an empty view. The bracket count names
// the likely end; every "}" is tried when it does not, so the answer never rests on that count.
std::string_view FirstObject(std::string_view bytes, dom::element& root) {
  const size_t likely = ClosingBracketEnd(bytes);
  if (likely > 0 && ParsesAsObject(bytes.substr(0, likely), root)) return bytes.substr(0, likely);
  for (size_t end = 1; end <= bytes.size(); ++end) {
    if (bytes[end - 1] == '}' && end != likely && ParsesAsObject(bytes.substr(0, end), root)) {
      return bytes.substr(0, end);
    }
  }
  return {};
}

// The names of a listing's items as the decoders define them, read from the validating parse.
std::vector<std::string> ItemNames(dom::element root) {
  std::vector<std::string> names;
  for (const dom::key_value_pair field : static_cast<dom::object>(root)) {
    if (field.key != "items" || field.value.is_null()) continue;
    names.clear();
    for (const dom::element item : static_cast<dom::array>(field.value)) {
      std::string name;
      if (item.is_object()) {
        for (const dom::key_value_pair key : static_cast<dom::object>(item)) {
          if (key.key == "name" && key.value.is_string()) name = std::string(static_cast<std::string_view>(key.value));
        }
      }
      names.push_back(name);
    }
  }
  return names;
}

template <class List>
std::vector<std::string> DecodedNames(const List& list) {
  std::vector<std::string> names;
  names.reserve(list.items.size());
  for (const auto& item : list.items) names.push_back(item.name);
  return names;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out.append("[").append(name).append("]");
  return out;
}

template <class R>
std::string Outcome(const Result<R>& result) {
  return result ? "decoded" : result.error().text;
}

// Checks one decoder's result on `bytes`; `names` gives a listing's item names, else null.
template <class R, class Decode>
void Check(Decode decode, const os::Buffer& body, bool whole_is_json, std::vector<std::string> (*names)(const R&)) {
  const std::string_view bytes = body.view();
  const Result<R> first = decode(body);
  const Result<R> again = decode(body);
  if (Outcome(first) != Outcome(again)) Broken("same outcome twice", bytes, Outcome(first) + " / " + Outcome(again));
  if (!first) {
    if (whole_is_json && first.error().text.find(": expected ") == std::string::npos) {
      Broken("valid JSON refused only for a kind", bytes, first.error().text);
    }
    return;
  }
  dom::element root;
  const std::string_view object = FirstObject(bytes, root);
  if (object.empty()) Broken("accepted only when the first value is a JSON object", bytes, "");
  if (names != nullptr) {
    const std::string want = Joined(ItemNames(root));
    const std::string got = Joined(names(*first));
    if (want != got) Broken("items as the validating parse sees them", bytes, "want " + want + ", got " + got);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  os::Buffer body;
  if (!body.Append(reinterpret_cast<const char*>(data), size)) return 0;
  dom::element whole;
  const bool whole_is_json = Parser().parse(body.data(), body.size(), true).get(whole) == simdjson::SUCCESS;

  Check<device::VirtualServerList>([](const os::Buffer& b) { return device::DecodeVirtualServerList(b); }, body,
                                   whole_is_json, &DecodedNames<device::VirtualServerList>);
  Check<device::PoolMemberList>([](const os::Buffer& b) { return device::DecodePoolMemberList(b); }, body,
                                whole_is_json, &DecodedNames<device::PoolMemberList>);
  Check<device::TransactionRecord>([](const os::Buffer& b) { return device::DecodeTransactionRecord(b); }, body,
                                   whole_is_json, nullptr);
  Check<device::ErrorRecord>([](const os::Buffer& b) { return device::DecodeErrorRecord(b); }, body, whole_is_json,
                             nullptr);
  return 0;
}
