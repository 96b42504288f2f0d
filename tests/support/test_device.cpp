// Runs tools/test_device.py as a child process: writes its script, waits for its port, reads its log.
#include "support/test_device.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <simdjson.h>

#include "error.hpp"
#include "support/paths.hpp"
#include "support/run_binary.hpp"
#include "text/ascii_case.hpp"

namespace testing_support {
namespace {

// A device that has not printed its port by then is not going to; sanitizer builds start slowly.
constexpr auto kStartTimeout = std::chrono::seconds(20);
// Given to the child's Stop in both places that end it: the ordinary shutdown and a start that
// never printed its port.
constexpr auto kStopTimeout = std::chrono::seconds(5);
// Longer than any test keeps a device: only then is it killed without being asked to stop.
constexpr auto kLifetime = std::chrono::hours(2);

void AppendEscaped(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u00";
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// The device reads method, path, reason and headers as latin-1 (one character per byte, as
// http.server does on the wire), so every byte of those is written as its own code point.
std::string Latin1Json(std::string_view bytes) {
  std::string out = "\"";
  for (const unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      AppendEscaped(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A body is sent as UTF-8; the caller has checked that it is valid UTF-8.
std::string Utf8Json(std::string_view text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      AppendEscaped(out, c);
    } else {
      // Bytes from 0x80 up pass unchanged: they are parts of multi-byte characters, and escaping
      // them one by one would turn each into a character of its own.
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// to_chars writes the shortest text that reads back as the same double, with a point whatever the
// locale: 0.5 gives "0.5". The value must be finite, as JSON has no infinity or NaN.
std::string Number(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return {buffer, end};
}

// Builds the whole script as one JSON text and, on the way, writes into `dir` the bodies that JSON
// cannot carry, so `dir` must exist and the files are complete before the device starts.
std::string ScriptJson(const std::vector<Route>& routes, const std::filesystem::path& dir) {
  std::string out = "{\"routes\":[";
  // Counts across all routes and answers, not per route, so that no two side files share a name.
  int body_files = 0;
  for (size_t r = 0; r < routes.size(); ++r) {
    const Route& route = routes[r];
    if (r > 0) out += ",";
    out += "{\"method\":" + Latin1Json(route.method) + ",\"path\":" + Latin1Json(route.path) +
           ",\"prefix\":" + (route.prefix ? "true" : "false") + ",\"answers\":[";
    for (size_t a = 0; a < route.answers.size(); ++a) {
      const Answer& answer = route.answers[a];
      if (a > 0) out += ",";
      out += "{\"status\":" + std::to_string(answer.status) + ",\"reason\":" + Latin1Json(answer.reason) +
             ",\"headers\":[";
      for (size_t h = 0; h < answer.headers.size(); ++h) {
        if (h > 0) out += ",";
        out += "[" + Latin1Json(answer.headers[h].first) + "," + Latin1Json(answer.headers[h].second) + "]";
      }
      out += "]";
      std::string body_file = answer.body_file;
      // JSON text must be UTF-8, so other bytes, such as a gzip stream, go to a file: body-1,
      // body-2 and so on. A `body_file` the test set itself wins, and `body` is then ignored.
      if (body_file.empty() && !simdjson::validate_utf8(answer.body.data(), answer.body.size())) {
        const std::filesystem::path path = dir / ("body-" + std::to_string(++body_files));
        // The temporary stream closes at the end of this statement, so the bytes are flushed
        // before the path is handed on.
        std::ofstream(path, std::ios::binary) << answer.body;
        body_file = path.string();
      }
      if (body_file.empty()) {
        out += ",\"body\":" + Utf8Json(answer.body);
      } else {
        out += ",\"body_file\":" + Utf8Json(body_file);
      }
      if (!answer.after_file.empty()) out += ",\"after_file\":" + Utf8Json(answer.after_file);
      out += ",\"delay_seconds\":" + Number(answer.delay_seconds) +
             ",\"trickle_seconds\":" + Number(answer.trickle_seconds) +
             ",\"gzip\":" + (answer.gzip ? "true" : "false") + "}";
    }
    out += "]}";
  }
  return out + "]}";
}

// The log's texts are latin-1 decoded bytes; simdjson hands them back as UTF-8.
std::string Latin1Bytes(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0xc0 && i + 1 < utf8.size()) {
      // For é, the bytes c3 a9 give (0x03 << 6) | 0x29 = 0xe9. The bound tested above keeps ++i
      // inside the text.
      out += static_cast<char>(((c & 0x1f) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3f));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Takes the result unchecked, so a lookup like event["body"] can be passed straight in: a missing
// key or a value that is not a string gives an empty text.
std::string Text(simdjson::simdjson_result<simdjson::dom::element> element) {
  std::string_view text;
  if (element.get(text) != simdjson::SUCCESS) return {};
  return Latin1Bytes(text);
}

}  // namespace

Answer Json(std::string body, int status, std::string reason) {
  return Answer{.status = status,
                .reason = std::move(reason),
                .headers = {{"Content-Type", "application/json; charset=UTF-8"}},
                .body = std::move(body)};
}

Answer Typed(std::string content_type, std::string body, int status) {
  return Answer{.status = status, .headers = {{"Content-Type", std::move(content_type)}}, .body = std::move(body)};
}

// With a repeated header the first one received wins. nullopt means absent, which differs from a
// header present with an empty value.
std::optional<std::string> RecordedRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (text::EqualFold(key, name)) return value;
  }
  return std::nullopt;
}

// `device` is null before Start and after Stop, and `port` stays 0 until the first line has been
// parsed.
struct TestDevice::Impl {
  std::filesystem::path dir;
  std::filesystem::path log;
  std::unique_ptr<RunningBinary> device;
  int port = 0;

  // What the device said on standard error (a Python traceback, say) goes to the test's own.
  void Stop() {
    if (!device) return;
    const RunResult ended = device->Stop(kStopTimeout);
    device.reset();
    if (!ended.err.empty()) std::cerr << "test device: " << ended.err;
  }

  void Start(const std::vector<Route>& routes, const Options& options) {
    const Certificates& certificates = TestCertificates();
    dir = MakeTempDir();
    log = dir / "log.jsonl";
    const std::filesystem::path script = dir / "script.json";
    std::ofstream(script, std::ios::binary) << ScriptJson(routes, dir);
    // Creates the log empty, so that it exists to be read before the device has recorded anything.
    std::ofstream(log, std::ios::binary).flush();

    const std::string program = "/usr/bin/python3";
    const std::string tool = (SourceDir() / "tools" / "test_device.py").string();
    std::string cert =
        (options.untrusted_certificate ? certificates.untrusted_cert : certificates.server_cert).string();
    std::string key = (options.untrusted_certificate ? certificates.untrusted_key : certificates.server_key).string();
    // Takes effect only with both set, so a certificate is never paired with another one's key. It
    // also overrides `untrusted_certificate`.
    if (!options.certificate.empty() && !options.key.empty()) {
      cert = options.certificate.string();
      key = options.key.string();
    }
    RunOptions run;
    run.timeout = kLifetime;
    device = StartProgram(
        {program, tool, "--script", script.string(), "--cert", cert, "--key", key, "--log", log.string()}, run);
    const std::optional<std::string> line = device->FirstLine(kStartTimeout);
    if (!line) {
      // Ending the child here collects its exit status and output for the message.
      const RunResult ended = device->Stop(kStopTimeout);
      device.reset();
      throw std::runtime_error("test device: no \"listening on PORT\" line within 20 s (status " +
                               std::to_string(ended.exit_status) + "); it printed \"" + ended.out +
                               "\" and on standard error: " + ended.err);
    }
    constexpr std::string_view kPrefix = "listening on ";
    // "listening on 45123" gives 45123. Another prefix, or no number after it, leaves `port` at 0,
    // which is refused below.
    if (line->starts_with(kPrefix)) std::from_chars(line->data() + kPrefix.size(), line->data() + line->size(), port);
    if (port <= 0) {
      Stop();
      throw std::runtime_error("test device: unexpected first line \"" + *line + "\"");
    }
  }
};

TestDevice::TestDevice(const std::vector<Route>& routes) : TestDevice(routes, Options{}) {}

TestDevice::TestDevice(const std::vector<Route>& routes, const Options& options) : impl_(new Impl) {
  try {
    impl_->Start(routes, options);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the Impl must be
    // freed here.
    delete impl_;
    throw;
  }
}

TestDevice::~TestDevice() {
  impl_->Stop();
  delete impl_;
}

int TestDevice::port() const { return impl_->port; }

std::string TestDevice::address() const { return "127.0.0.1:" + std::to_string(impl_->port); }

// Reads the log from its beginning on each call, one JSON object per line, and copies out the
// request events, leaving other events aside.
std::vector<RecordedRequest> TestDevice::Requests() const {
  std::vector<RecordedRequest> requests;
  const std::string text = ReadFile(impl_->log);
  simdjson::dom::parser parser;
  size_t begin = 0;
  // Only lines ended by a newline are parsed, so a last line the device is still writing is left
  // for a later call instead of failing as unreadable.
  for (size_t end = text.find('\n'); end != std::string::npos; begin = end + 1, end = text.find('\n', begin)) {
    simdjson::dom::object event;
    if (parser.parse(text.data() + begin, end - begin).get(event) != simdjson::SUCCESS) {
      throw std::runtime_error("test device: unreadable log line: " + text.substr(begin, end - begin));
    }
    if (Text(event["event"]) != "request") continue;
    RecordedRequest request;
    // Text copies each value into its own string, which matters because the next parse invalidates
    // the elements of this one.
    request.method = Text(event["method"]);
    request.path = Text(event["path"]);
    request.body = Text(event["body"]);
    simdjson::dom::array headers;
    if (event["headers"].get(headers) == simdjson::SUCCESS) {
      for (const simdjson::dom::element header : headers) {
        simdjson::dom::array pair;
        if (header.get(pair) != simdjson::SUCCESS) continue;
        request.headers.emplace_back(Text(pair.at(0)), Text(pair.at(1)));
      }
    }
    requests.push_back(std::move(request));
  }
  return requests;
}

// Counts by plain search, so it depends on the device writing the event in exactly this spelling,
// without spaces or further keys. The same words inside a logged request cannot match, because
// JSON escapes their quotes.
int TestDevice::ConnectionsAccepted() const {
  const std::string text = ReadFile(impl_->log);
  int count = 0;
  for (size_t at = text.find("{\"event\":\"connection\"}"); at != std::string::npos;
       at = text.find("{\"event\":\"connection\"}", at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace testing_support
