// Tests of the strict decoding of device answers: kinds, null and missing keys, paths in error
// texts, malformed JSON anywhere, escapes, the first value of a body, and whole answers in the
// shapes devices send.
#include "device/decode.hpp"

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/paths.hpp"
#include "support/texts.hpp"

namespace {

using device::VirtualServer;
using testing_support::kJsonAtomF;
using testing_support::kJsonAtomN;
using testing_support::kJsonAtomT;
using testing_support::kJsonEndedEarly;
using testing_support::kJsonNumber;
using testing_support::kJsonString;
using testing_support::kJsonStructure;
using testing_support::kJsonTooDeep;
using testing_support::ReadFixture;

// The decoders on a text, handed over as the exchange hands over a body: in a buffer, with its
// padding.
os::Buffer BodyOf(std::string_view text) {
  // The text is copied into a buffer made for this one call, so a test may pass a literal or a
  // temporary string. ASSERT_TRUE cannot stand here, because it returns without a value and this
  // function has to return the buffer. A failed Append is therefore recorded and the decoding
  // still runs on what the buffer holds.
  os::Buffer body;
  EXPECT_TRUE(body.Append(text.data(), text.size()));
  return body;
}
// The four wrappers share their names with the decoders they call, so the device:: prefix is what
// sends the call on instead of back into the wrapper. Each call fills a fresh buffer, so no bytes
// carry over from one case to the next.
auto DecodeVirtualServerList(std::string_view text) { return device::DecodeVirtualServerList(BodyOf(text)); }
auto DecodePoolMemberList(std::string_view text) { return device::DecodePoolMemberList(BodyOf(text)); }
auto DecodeTransactionRecord(std::string_view text) { return device::DecodeTransactionRecord(BodyOf(text)); }
auto DecodeErrorRecord(std::string_view text) { return device::DecodeErrorRecord(BodyOf(text)); }

// The comma is put in when something has already been written, not by index. {"r1", "", "r2"}
// gives "r1,,r2", so an empty text in the middle stays visible, but an empty text at the front
// leaves no trace: {"", "a"} gives "a", just as {"a"} does.
std::string Join(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& text : texts) out += (out.empty() ? "" : ",") + text;
  return out;
}

// name|partition|destination|description|source|ipProtocol|pool|rules|SNAT type|SNAT pool|profiles
std::string Describe(const VirtualServer& v) {
  // Each profile is written as name:context, and the colon is there even when both are empty. A
  // null profile ahead of one named tcp therefore shows as ":,tcp:", so an empty entry is never
  // lost from the text.
  std::string profiles;
  for (const auto& p : v.profilesReference.items) profiles += (profiles.empty() ? "" : ",") + p.name + ":" + p.context;
  // Eleven fields are joined by ten bars, and an empty field keeps its place between its bars.
  // Adding or moving a field here changes every expected row in the tables below, and kEmpty with
  // them.
  return v.name + "|" + v.partition + "|" + v.destination + "|" + v.description + "|" + v.source + "|" + v.ipProtocol +
         "|" + v.pool + "|" + Join(v.rules) + "|" + v.sourceAddressTranslation.type + "|" +
         v.sourceAddressTranslation.pool + "|" + profiles;
}

// The decoded items one per entry, or the error text as the only entry.
std::vector<std::string> VirtualServers(std::string_view body) {
  // A failure becomes a single entry starting with "error: ", so one column of expected entries
  // covers both outcomes. An answer that decodes without items gives an empty vector, which stays
  // distinct from a failure.
  const auto list = DecodeVirtualServerList(body);
  if (!list) return {"error: " + list.error().text};
  std::vector<std::string> out;
  for (const auto& v : list->items) out.push_back(Describe(v));
  return out;
}

// The error text of each decoder, or "decoded" when it succeeds.
template <class Decoder>
std::string ErrorOf(Decoder decode, std::string_view body) {
  // The decoders return different result types, and this template needs no more of them than a
  // test for success and an error with a text. The values decoded are dropped here, so tests that
  // care about them call the decoders directly.
  const auto result = decode(body);
  return result ? "decoded" : result.error().text;
}

// This and the three functions after it turn a decoder into a plain function from text to text.
// That common signature lets a table of cases hold any of them as a function pointer, which the
// decoders' differing result types would not allow.
std::string VirtualError(std::string_view body) {
  return ErrorOf([](std::string_view text) { return DecodeVirtualServerList(text); }, body);
}
std::string PoolError(std::string_view body) {
  return ErrorOf([](std::string_view text) { return DecodePoolMemberList(text); }, body);
}
std::string TransactionError(std::string_view body) {
  return ErrorOf([](std::string_view text) { return DecodeTransactionRecord(text); }, body);
}
std::string ErrorRecordError(std::string_view body) {
  return ErrorOf([](std::string_view text) { return DecodeErrorRecord(text); }, body);
}

// A listing whose second virtual server is `item`, so paths show an index other than 0.
std::string SecondVirtual(const std::string& item) { return R"({"items":[{"name":"a"},)" + item + "]}"; }

// Ten bars around eleven empty fields, which is what Describe gives for a server that had no keys
// or only null ones.
constexpr const char* kEmpty = "||||||||||";

// `depth` arrays, one inside the other, around `inner`.
std::string Nested(int depth, const std::string& inner) {
  // The depth must not be negative: the cast would turn it into a huge count. Nested(2, "1") gives
  // "[[1]]", and with an empty inner text the innermost array is simply "[]".
  return std::string(static_cast<size_t>(depth), '[') + inner + std::string(static_cast<size_t>(depth), ']');
}

// Builds the same "error: " form that VirtualServers returns, so a shared parser message can stand
// in a column of expected entries.
std::string Error(const char* text) { return std::string("error: ") + text; }

// One key with a value of the wrong kind makes the whole answer fail, even though the rest of it
// is well formed and the first server would decode. The error names the path to the key, the kind
// expected and the kind found.
TEST(Decode, KnownKeyOfAnotherKindFailsTheWholeAnswer) {
  struct Case {
    const char* name;
    // Picks the decoder for the case, so keys of all four kinds of answer can share this table.
    std::string (*decode)(std::string_view);
    std::string body;
    std::string error;
  };
  // Most rows for virtual servers put the faulty item second, so a path that always said items[0]
  // would be noticed. The rows named "checked" use keys that Describe does not print, so this
  // error is how these tests see them. Indexes nest as the values do: a false context in the
  // second profile of the second server gives items[1].profilesReference.items[1].context.
  const Case cases[] = {
      {"read text", VirtualError, SecondVirtual(R"({"name":5})"), "items[1].name: expected string, got integer"},
      {"folder", VirtualError, SecondVirtual(R"({"subPath":["A1"]})"), "items[1].subPath: expected string, got array"},
      {"checked text", VirtualError, SecondVirtual(R"({"mask":true})"), "items[1].mask: expected string, got boolean"},
      {"checked integer", VirtualError, SecondVirtual(R"({"connectionLimit":"0"})"),
       "items[1].connectionLimit: expected integer, got string"},
      {"checked boolean", VirtualError, SecondVirtual(R"({"enabled":"yes"})"),
       "items[1].enabled: expected boolean, got string"},
      {"read texts", VirtualError, SecondVirtual(R"({"rules":"/Common/r"})"),
       "items[1].rules: expected array, got string"},
      {"read texts element", VirtualError, SecondVirtual(R"({"rules":["/Common/r",7]})"),
       "items[1].rules[1]: expected string, got integer"},
      {"checked texts element", VirtualError, SecondVirtual(R"({"vlans":[{}]})"),
       "items[1].vlans[0]: expected string, got object"},
      {"read object", VirtualError, SecondVirtual(R"({"sourceAddressTranslation":[]})"),
       "items[1].sourceAddressTranslation: expected object, got array"},
      {"read object's key", VirtualError, SecondVirtual(R"({"sourceAddressTranslation":{"type":1}})"),
       "items[1].sourceAddressTranslation.type: expected string, got integer"},
      {"nested objects", VirtualError,
       SecondVirtual(R"({"profilesReference":{"items":[{"name":"tcp"},{"context":false}]}})"),
       "items[1].profilesReference.items[1].context: expected string, got boolean"},
      {"nested boolean", VirtualError, SecondVirtual(R"({"profilesReference":{"isSubcollection":"true"}})"),
       "items[1].profilesReference.isSubcollection: expected boolean, got string"},
      {"checked objects", VirtualError, SecondVirtual(R"({"persist":{"name":"cookie"}})"),
       "items[1].persist: expected array, got object"},
      {"checked objects element", VirtualError, SecondVirtual(R"({"persist":["cookie"]})"),
       "items[1].persist[0]: expected object, got string"},
      {"checked objects key", VirtualError, SecondVirtual(R"({"persist":[{"tmDefault":true}]})"),
       "items[1].persist[0].tmDefault: expected string, got boolean"},
      {"checked object key", VirtualError, SecondVirtual(R"({"policiesReference":{"link":0}})"),
       "items[1].policiesReference.link: expected string, got integer"},
      {"list items", VirtualError, R"({"items":{}})", "items: expected array, got object"},
      {"list item", VirtualError, R"({"items":[[]]})", "items[0]: expected object, got array"},
      {"list kind", VirtualError, R"({"kind":1})", "kind: expected string, got integer"},
      {"member text", PoolError, R"({"items":[{"name":"m","state":0}]})",
       "items[0].state: expected string, got integer"},
      {"member integer", PoolError, R"({"items":[{"ratio":1.5}]})",
       "items[0].ratio: expected integer, got number with fraction or exponent"},
      {"member fqdn", PoolError, R"({"items":[{"fqdn":{"autopopulate":false}}]})",
       "items[0].fqdn.autopopulate: expected string, got boolean"},
      {"member selfLink", PoolError, R"({"selfLink":[]})", "selfLink: expected string, got array"},
      {"transId", TransactionError, R"({"transId":"1389812351","state":"STARTED"})",
       "transId: expected integer, got string"},
      {"asynExecution", TransactionError, R"({"asynExecution":"false"})",
       "asynExecution: expected boolean, got string"},
      {"timeoutSeconds", TransactionError, R"({"timeoutSeconds":1e2})",
       "timeoutSeconds: expected integer, got number with fraction or exponent"},
      {"error code", ErrorRecordError, R"({"code":"404","message":"x"})", "code: expected integer, got string"},
      {"error message", ErrorRecordError, R"({"message":{}})", "message: expected string, got object"},
      {"error stack", ErrorRecordError, R"({"errorStack":["a",false]})", "errorStack[1]: expected string, got boolean"},
  };
  // EXPECT_EQ lets the loop go on after a failed row, and the trace adds the row's name to the
  // failure message, which the shared line number alone would not tell.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.decode(c.body), c.error);
  }
}

// Two kinds of failure have to be kept apart. Text that is no JSON number gives the parser's
// message without a path, while a proper number that is no int64 gives a kind error that names the
// key.
TEST(Decode, IntegersAreWholeNumbersThatFitInt64) {
  struct Case {
    // Placed unquoted as the value of "code", so it is read as raw JSON. The row "12 " thus puts a
    // space between the number and the closing brace.
    const char* json;
    std::string result;  // the code decoded, or the error text
  };
  // The limits are tested on both sides. 9223372036854775807 is the largest int64 and decodes; one
  // more still fits an unsigned 64-bit integer, so it parses and then fails as out of range for
  // the key. 18446744073709551616 is 2 to the 64th, fits neither, and already fails as a number.
  // 1.0 and 1e3 are whole in value but refused for the way they are written.
  const Case cases[] = {
      {"0", "0"},
      {"-1", "-1"},
      {"-0", "0"},
      {"999999999999999999", "999999999999999999"},
      {"-999999999999999999", "-999999999999999999"},
      {"1000000000000000000", "1000000000000000000"},
      {"12 ", "12"},
      {"01", "Problem while parsing a number"},
      {"-01", "Problem while parsing a number"},
      {"-", "Problem while parsing a number"},
      {"1x", "Problem while parsing a number"},
      {"9223372036854775807", "9223372036854775807"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"9223372036854775808", "code: expected integer, got integer out of range"},
      {"1.0", "code: expected integer, got number with fraction or exponent"},
      {"1e3", "code: expected integer, got number with fraction or exponent"},
      {"1E2", "code: expected integer, got number with fraction or exponent"},
      {"18446744073709551616", "Problem while parsing a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // The first literal is made a std::string because two character pointers cannot be added with
    // +.
    const auto decoded = DecodeErrorRecord(std::string(R"({"code":)") + c.json + "}");
    EXPECT_EQ(decoded ? std::to_string(decoded->code) : decoded.error().text, c.result);
  }
}

// A null is treated as if the key were not there, whatever kind the key expects: it is no kind
// error, and the field keeps its empty value. Both are tested at the top level, in an item and in
// nested objects.
TEST(Decode, NullAndMissingLeaveTheEmptyValue) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> items;
  };
  // A null inside an array is different from a null under a key, since it keeps its place as an
  // empty element. [null,{"name":"b"}] gives two servers, the first of them empty, and
  // ["r1",null,"r2"] gives three rules. Dropping such nulls would shift the indexes of everything
  // after them.
  const Case cases[] = {
      {"no keys", "{}", {}},
      {"items null", R"({"items":null,"kind":null})", {}},
      {"item null", R"({"items":[null,{"name":"b"}]})", {kEmpty, "b||||||||||"}},
      {"every kind null",
       R"({"items":[{"name":null,"rules":null,"sourceAddressTranslation":null,"profilesReference":null,)"
       R"("connectionLimit":null,"enabled":null,"vlans":null,"persist":null,"policiesReference":null}]})",
       {kEmpty}},
      {"nested keys null",
       R"({"items":[{"sourceAddressTranslation":{"type":null,"pool":null},)"
       R"("profilesReference":{"items":null,"link":null}}]})",
       {kEmpty}},
      {"nested keys missing", R"({"items":[{"sourceAddressTranslation":{},"profilesReference":{}}]})", {kEmpty}},
      {"null in lists",
       R"({"items":[{"rules":["r1",null,"r2"],"profilesReference":{"items":[null,{"name":"tcp"}]},)"
       R"("vlans":[null],"persist":[null]}]})",
       {"|||||||r1,,r2|||:,tcp:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VirtualServers(c.body), c.items);
  }
  // Numbers and booleans have an empty value too, 0 and false. A caller cannot tell from the
  // record whether the device sent 0, sent null or left the key out.
  const auto transaction = DecodeTransactionRecord(R"({"transId":null,"state":null})");
  ASSERT_TRUE(transaction) << transaction.error().text;
  EXPECT_EQ(transaction->transId, 0);
  EXPECT_EQ(transaction->state, "");
  const auto reference = DecodeVirtualServerList(R"({"items":[{"profilesReference":{"isSubcollection":null}}]})");
  ASSERT_TRUE(reference) << reference.error().text;
  EXPECT_FALSE(reference->items[0].profilesReference.isSubcollection);
}

// The kind rules apply to a known key in its own place only. The same name inside an unknown key,
// such as the number under "name" within "metadata", is passed over, and so is a key that differs
// in case, such as "Rules".
TEST(Decode, IgnoresUnknownKeysOfAnyKind) {
  const std::string body =
      R"({"totalItems":"7","items":[{"name":"a","metadata":[{"name":1,"persist":"x"}],"creationTime":5,)"
      R"("evictionProtected":{"rules":[1]},"name2":true,"rulesReference":[{"link":1}],"Rules":3,)"
      R"("sourceAddressTranslation":{"type":"snat","pool":"/Common/p","poolReference":{"link":2}}}]})";
  // The unknown keys lie before, between and after the known ones, so this row also shows that
  // skipping a nested value leaves the reader at the right place for the next key.
  EXPECT_EQ(VirtualServers(body), std::vector<std::string>{"a||||||||snat|/Common/p|"});
  // Which keys are known depends on the record. A number under "description" is accepted here for
  // a pool member, where the key is ignored, and within "fqdn" the key "tmName" may hold a number
  // although "autopopulate" must be a string.
  const auto member = DecodePoolMemberList(R"({"items":[{"name":"m:80","profiles":[{"name":"x"}],"description":7,)"
                                           R"("fqdn":{"autopopulate":"enabled","tmName":1}}]})");
  // Stops the test on a failed decoding, since the next line reads the value, and prints the
  // decoder's own message as the reason.
  ASSERT_TRUE(member) << member.error().text;
  EXPECT_EQ(member->items[0].name, "m:80");
  const auto error = DecodeErrorRecord(R"({"code":401,"message":"m","restOperationId":"x","apiError":[]})");
  ASSERT_TRUE(error) << error.error().text;
  EXPECT_EQ(error->Text(), "m (code: 401)");
}

// Nothing is sorted on the way from the answer to the record, neither servers nor the rules,
// profiles, members or stack lines inside them.
TEST(Decode, KeepsTheAnswersOrder) {
  const std::string body =
      R"({"items":[{"name":"c","rules":["z","y","x"]},{"name":"a","profilesReference":{"items":[)"
      R"({"name":"tcp","context":"clientside"},{"name":"http","context":"all"},{"name":"ssl","context":"serverside"}]}},)"
      R"({"name":"b"}]})";
  EXPECT_EQ(VirtualServers(body),
            (std::vector<std::string>{"c|||||||z,y,x|||", "a||||||||||tcp:clientside,http:all,ssl:serverside",
                                      "b||||||||||"}));
  // These names would come out differently under either likely sort: by text n1, n10, n2, and by
  // number n1, n2, n10. Only the order sent gives the expected line.
  const auto members = DecodePoolMemberList(R"({"items":[{"name":"n2"},{"name":"n10"},{"name":"n1"}]})");
  ASSERT_TRUE(members) << members.error().text;
  // The size is asserted before the three indexes are used, as reading past the end of the vector
  // would be undefined.
  ASSERT_EQ(members->items.size(), 3u);
  EXPECT_EQ(members->items[0].name + " " + members->items[1].name + " " + members->items[2].name, "n2 n10 n1");
  const auto error = DecodeErrorRecord(R"({"errorStack":["first","second"]})");
  ASSERT_TRUE(error) << error.error().text;
  EXPECT_EQ(Join(error->errorStack), "first,second");
}

// The first value is checked as JSON throughout, under unknown keys as well, where the content is
// otherwise ignored. Without that, a damaged answer could pass as a complete one with some keys
// missing.
TEST(Decode, MalformedJsonAnywhereInTheFirstValueFails) {
  struct Case {
    const char* name;
    std::string body;
    std::string error;
  };
  // The expected texts are the parser's own and carry no path. Depth adds up from the outside: the
  // object and 1023 arrays make 1024 levels, and the number within is one step too many. The row
  // with the tab uses an ordinary literal so that a real tab byte lands in the string; in a raw
  // literal it would be a backslash and a t, a valid escape.
  const Case cases[] = {
      {"atom under unknown key", R"({"unknown": tru, "name": "a"})", kJsonAtomT},
      {"false misspelt", R"({"items":[{"x":fals}]})", kJsonAtomF},
      {"null misspelt", R"({"items":[{"name":"a","x":[nul]}]})", kJsonAtomN},
      {"atom run on", R"({"x":falsey})", kJsonAtomF},
      {"array comma", R"({"x": [1,}, "name":"a"})", kJsonStructure},
      {"object colon", R"({"x":{"a" 1},"items":[]})", kJsonStructure},
      {"object comma", R"({"x":{"a":1 "b":2}})", kJsonStructure},
      {"key not a string", R"({"x":{1:2}})", kJsonStructure},
      {"missing value", R"({"items":[{"x":}]})", kJsonStructure},
      {"trailing comma", R"({"items":[],})", kJsonStructure},
      {"bad escape", R"({"x":"a\qb"})", kJsonString},
      {"bad escape in key", R"({"items":[{"x\q":1}]})", kJsonString},
      {"lone surrogate", R"({"x":["\ud800"]})", kJsonString},
      {"leading zero", R"({"x":01})", kJsonNumber},
      {"sign alone", R"({"items":[{"x":{"y":-}}]})", kJsonNumber},
      {"no fraction digits", R"({"x":1.})", kJsonNumber},
      {"double out of range", R"({"x":1e400})", kJsonNumber},
      {"integer beyond 64 bits", R"({"x":18446744073709551616})", kJsonNumber},
      {"letters after number", R"({"x":12x})", kJsonNumber},
      {"raw control character", "{\"items\":[{\"name\":\"tab\there\"}]}",
       "Within strings, some characters must be escaped, we found unescaped characters"},
      {"too deep", R"({"x":)" + Nested(1023, "1") + "}", kJsonTooDeep},
      // A fault in the JSON is reported before a key of another kind, wherever each lies.
      {"fault after kind", R"({"items":[{"name":5}],"x":tru})", kJsonAtomT},
      {"misspelt atom under text key", R"({"items":[{"name":tru}]})", kJsonAtomT},
      {"misspelt atom under boolean key", R"({"items":[{"enabled":nul}]})", kJsonAtomN},
      {"malformed integer", R"({"items":[{"connectionLimit":1.5e}]})", kJsonNumber},
      {"malformed texts element", R"({"items":[{"rules":["a",tru]}]})", kJsonAtomT},
      {"malformed items element", R"({"items":[nul]})", kJsonAtomN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole text is compared, so a path put before the parser's message would fail the row as
    // well.
    EXPECT_EQ(VirtualError(c.body), c.error);
  }
}

// A value followed by ":" where a "," or a closing bracket belongs, under known and unknown keys and
// in arrays, in each decoder: the answer is not JSON, whatever else in it would decode.
TEST(Decode, ValueFollowedByAColonIsMalformed) {
  struct Case {
    const char* name;
    std::string (*decode)(std::string_view);
    std::string body;
  };
  // A text followed by a colon looks just like a key. In {"mask":"m":{}} a reader that takes the
  // value and goes on without looking for a comma could accept "m" as the next key. Some rows put
  // a stray bracket after the colon, others a value that would be valid on its own, so the error
  // cannot depend on what follows.
  const Case cases[] = {
      {"text under unknown key", VirtualError, R"({"":"":]})"},
      {"text under read key, second server after", VirtualError,
       R"({"items":[{"name":"vs1","description":"d":[}],"pool":"/Common/p1"},{"name":"vs2"}]})"},
      {"text under checked key", VirtualError, R"({"items":[{"mask":"m":{}},{"name":"b"}]})"},
      {"text under nested key", VirtualError, R"({"items":[{"sourceAddressTranslation":{"type":"snat":]}}]})"},
      {"text in read texts", VirtualError, R"({"items":[{"rules":["/Common/r":1]}]})"},
      {"text in checked texts", VirtualError, R"({"items":[{"vlans":["v":"w"]}]})"},
      {"text in unknown array", VirtualError, R"({"x":["a":"b"],"items":[]})"},
      {"text in unknown object", VirtualError, R"({"x":{"k":"v":"w"},"items":[]})"},
      {"integer under unknown key", VirtualError, R"({"x":1:2,"items":[]})"},
      {"integer under checked key", VirtualError, R"({"items":[{"vsIndex":1:]}]})"},
      {"text, pool member", PoolError, R"({"items":[{"name":"m:80":"x"}]})"},
      {"text, transaction", TransactionError, R"({"state":"STARTED":1,"transId":5})"},
      {"integer, transaction", TransactionError, R"({"transId":5:"STARTED"})"},
      {"text, error record", ErrorRecordError, R"({"message":"m":],"code":404})"},
      {"text in error stack", ErrorRecordError, R"({"errorStack":["a":"b"],"code":404})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row expects the same message, so the table has no column for it.
    EXPECT_EQ(c.decode(c.body), kJsonStructure);
  }
}

TEST(Decode, NestingUpToTheLimitDecodes) {
  // The object and 1022 arrays make 1023 levels, with the number inside them. One more array
  // around the same number fails as too deep, in the table of malformed answers above.
  EXPECT_EQ(VirtualError(R"({"x":)" + Nested(1022, "1") + "}"), "decoded");
  // An empty innermost array opens nothing inside it.
  EXPECT_EQ(VirtualError(R"({"x":)" + Nested(1023, "") + "}"), "decoded");
  // 1024 empty arrays are still within the limit, so the answer fails for the kind of its top
  // level and not for its depth.
  EXPECT_EQ(VirtualError(Nested(1024, "")), "top level: expected object, got array");
}

// Escapes are resolved before a key is compared and before a text is stored, so a device may spell
// either in any form that JSON allows.
TEST(Decode, EscapesInKeysAndTexts) {
  const auto list = DecodeVirtualServerList(
      R"({"items":[{"n\u0061me":"a\"b\\c\u00e9\n","rules":["\/Common\/r","\ud83d\ude00"],"p\u006fol":"x"}]})");
  ASSERT_TRUE(list) << list.error().text;
  ASSERT_EQ(list->items.size(), 1u);
  EXPECT_EQ(list->items[0].name, "a\"b\\c\xc3\xa9\n");
  EXPECT_EQ(Join(list->items[0].rules), "/Common/r,\xf0\x9f\x98\x80");
  EXPECT_EQ(list->items[0].pool, "x");
  // An escaped key is the key it spells, kind rule included.
  EXPECT_EQ(VirtualError(R"({"items":[{"m\u0061sk":1}]})"), "items[0].mask: expected string, got integer");
  EXPECT_EQ(VirtualError(R"({"items":[{"sourceAddress\u0054ranslation":1}]})"),
            "items[0].sourceAddressTranslation: expected object, got integer");
  // Keys that share a known key's length, start and end are still other keys.
  EXPECT_EQ(VirtualError(R"({"items":[{"sourceAddressXranslation":1,"sourceAddressTranslatioN":1,"nam":1}]})"),
            "decoded");
  // Blanks, tabs and newlines between tokens are dropped, while the space inside "a b" belongs to
  // the text and stays.
  EXPECT_EQ(VirtualServers(" {\n\"items\" : [ { \"name\" :\t\"a b\" , \"pool\" : \"p\" } ] } "),
            std::vector<std::string>{"a b||||||p||||"});
}

TEST(Decode, RepeatedKeys) {
  // The last value wins, null leaves what came before, and an object's keys add up.
  const std::string body =
      R"({"items":[{"name":"x"}],"items":[{"name":"a","name":"b","name":null,"rules":["r1"],"rules":["r2"],)"
      R"("sourceAddressTranslation":{"type":"snat"},"sourceAddressTranslation":{"pool":"/Common/p"}}]})";
  // The second "items" replaces the first, so "x" is gone. The name goes from a to b and the null
  // then leaves b. The second "rules" replaces r1 instead of adding to it, whereas the two
  // translation objects are merged: the type comes from the first and the pool from the second.
  EXPECT_EQ(VirtualServers(body), std::vector<std::string>{"b|||||||r2|snat|/Common/p|"});
  const auto error = DecodeErrorRecord(R"({"code":1,"code":2,"message":"m"})");
  ASSERT_TRUE(error) << error.error().text;
  EXPECT_EQ(error->Text(), "m (code: 2)");
}

// Decoding ends with the first complete value, and what follows is not examined at all, be it
// text, a second object or bytes that are not UTF-8. The same fault within the first value still
// fails the answer.
TEST(Decode, ReadsOnlyTheFirstValueOfTheBody) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> items;
  };
  // Faults are ranked within the first value only. In {"items":[{"name":5}]} tru the misspelt atom
  // lies outside, so the kind error is reported; inside the object it would have come first. The
  // same holds for other top-level kinds: [1,2] x is an array where an object belongs, while
  // [1,2,tru] is malformed.
  const Case cases[] = {
      {"trailing garbage", R"({"items":[{"name":"a"}]} trailing garbage)", {"a||||||||||"}},
      {"second value", R"({"items":[{"name":"a"}]}{"items":[{"name":"b"}]})", {"a||||||||||"}},
      {"broken second value", "{\"items\":[{\"name\":\"a\"}]}\n{\"items\":[", {"a||||||||||"}},
      {"brackets in strings", R"(  {"items":[{"name":"}]{\"[\\"}]} ])", {"}]{\"[\\||||||||||"}},
      {"blank lines after", "{\"items\":[]}\r\n\r\n", {}},
      {"closing bracket after", R"({"items":[{"name":"a"}]}})", {"a||||||||||"}},
      {"array after", R"({"items":[{"name":"a"}]}[1])", {"a||||||||||"}},
      {"malformed second value", R"({"items":[{"name":"a"}]} {"x":tru})", {"a||||||||||"}},
      {"unclosed string after", R"({"items":[{"name":"a"}]} "unclosed)", {"a||||||||||"}},
      {"not UTF-8 after", "{\"items\":[{\"name\":\"a\"}]} \xff", {"a||||||||||"}},
      {"kind fault, then more",
       R"({"items":[{"name":5}]} tru)",
       {"error: items[0].name: expected string, got integer"}},
      {"broken first value", R"({"items":[}] {})", {Error(kJsonStructure)}},
      {"unclosed first value", R"({"items":[{"name":"a"})", {Error(kJsonStructure)}},
      {"unclosed top level", R"({"items":[{"name":"a"}])", {Error(kJsonEndedEarly)}},
      {"open brace", "{", {Error(kJsonEndedEarly)}},
      {"unclosed string", R"({"items":[{"name":"a}]})", {"error: A string is opened, but never closed."}},
      {"HTML page", "<html>\n<head><title>404 Not Found</title></head>\n</html>\n", {Error(kJsonStructure)}},
      {"empty", "", {"error: Empty: no JSON found"}},
      {"blank", " \n", {"error: Empty: no JSON found"}},
      {"not UTF-8", "{\"items\":[{\"name\":\"\xff\"}]}", {"error: The input is not valid UTF-8"}},
      {"array", R"([{"items":[]}])", {"error: top level: expected object, got array"}},
      {"null", "null", {"error: top level: expected object, got null"}},
      {"string then object", R"("items" {})", {"error: top level: expected object, got string"}},
      {"number then object", "5 {}", {"error: top level: expected object, got integer"}},
      {"number against object", "5{}", {"error: top level: expected object, got integer"}},
      {"boolean then object", "true {}", {"error: top level: expected object, got boolean"}},
      {"array then more", "[1,2] x", {"error: top level: expected object, got array"}},
      {"malformed array", "[1,2,tru]", {Error(kJsonAtomT)}},
      {"malformed number", "5x", {Error(kJsonNumber)}},
      {"malformed atom", "tru", {Error(kJsonAtomT)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VirtualServers(c.body), c.items);
  }
}

TEST(Decode, EmptyBufferHoldsNoJson) {
  // The buffer never had an Append, unlike the "empty" row above, where BodyOf appends zero bytes.
  // Both must give the same error.
  const auto empty = device::DecodeVirtualServerList(os::Buffer{});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().text, "Empty: no JSON found");
}

// A listing of `count` virtual servers named vs0, vs1, ...
std::string LargeListing(int count) {
  // The opening brace and bracket stay open through the loop and are closed in the return, so a
  // count of 0 still gives a valid listing without items.
  std::string body = R"({"kind":"tm:ltm:virtual:virtualcollectionstate","items":[)";
  for (int i = 0; i < count; ++i) {
    // The comma goes before each entry but the first, since a trailing one is malformed. The keys
    // are a mix of read, checked and ignored ones. With 8000 entries, an entry must average about
    // 131 bytes to pass the size check in the test below, so shortening this text can make that
    // check fail.
    body += (i > 0 ? "," : "") + std::string(R"({"name":"vs)") + std::to_string(i) +
            R"(","pool":"/Common/pool","vlans":["/Common/external"],"creationTime":"2023-07-14T11:51:07Z",)"
            R"("persist":[{"name":"cookie","nameReference":{"link":"https://localhost/mgmt/tm/ltm/persistence"}}]})";
  }
  return body + "]}";
}

TEST(Decode, LargeAnswersOnSeveralThreads) {
  // Over 1 MB, so the body lives in a mapping of its own and is decoded where it lies; each thread
  // has its own parser, which goes from a large answer to a small one and back.
  const std::string large = LargeListing(8000);
  // Guards the premise of the test: with a shorter listing it would still pass, but no longer on a
  // body of that size.
  ASSERT_GT(large.size(), std::size_t{1} << 20);
  // Both threads run this closure and share the listing, which they only read. Each writes to a
  // string of its own, so no lock is needed.
  const auto decode = [&](std::string* out) {
    for (int round = 0; round < 3; ++round) {
      const auto list = DecodeVirtualServerList(large);
      const auto small = DecodeVirtualServerList(R"({"items":[{"name":"s"}]})");
      // The outcome is left in the string instead of asserted here, so the comparison happens on
      // the test's own thread once both runs are done.
      if (!list || !small) {
        *out = "error";
        return;
      }
      *out = list->items.front().name + " " + list->items.back().name + " " + list->items.back().pool + " " +
             small->items.front().name;
    }
  };
  std::string first;
  std::string second;
  // The closure is copied into the thread but still refers to the listing, and the thread writes
  // through a pointer to `second`. Both must outlive it, which the join below ensures.
  std::thread other(decode, &second);
  // Runs on the test's thread while the other is at work, so the two may decode at the same time.
  decode(&first);
  // The join has to come before `second` is read; without it the comparison would race with the
  // other thread's writes.
  other.join();
  // The first and last names show that the listing was read to its end, and the last pool that its
  // final entry is whole. The s comes from the small answer decoded right after it.
  EXPECT_EQ(first, "vs0 vs7999 /Common/pool s");
  EXPECT_EQ(second, first);
}

// Each row is compared in the form Describe writes, so an expected line covers all eleven fields
// at once, empty ones included. Two bars side by side mean that the device sent nothing, null or
// an empty text there.
TEST(DecodeDeviceAnswers, VirtualServerListings) {
  struct Case {
    std::string name;
    std::string body;
    std::vector<std::string> items;
  };
  // Read once because two rows use it: as it stands, where it decodes to no servers and no error,
  // and again from the inner object on.
  const std::string wrapped = ReadFixture("virtual-profiles-subcollection-wrapped.json");
  const Case cases[] = {
      {"17.1",
       ReadFixture("virtual-list-17.1.json"),
       {"dns|Common|/Common/192.0.2.53:53||0.0.0.0/0|udp||/Common/dns_answer|none||",
        "http|Common|/Common/192.0.2.53:80||0.0.0.0/0|tcp||/Common/http_answer|none||",
        "https|Common|/Common/192.0.2.53:443||0.0.0.0/0|tcp||/Common/http_answer|none||"}},
      {"14.1",
       ReadFixture("virtual-list-common-14.1.json"),
       {"web_vs|Common|/Common/192.0.2.12:80||0.0.0.0/0|tcp|/Common/web_pool||none||",
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one row, split to fit the line
        "vs-tcp-8443.QA7XK2.svc-out-perf.example.net-out-198.51.100.250|Common|/Common/198.51.100.250:8443|"
        "QA7XK2.svc-out-perf.example.net-out-198.51.100.250-8443|0.0.0.0/0|tcp|"
        "/Common/pool-tcp-8443.QA7XK2.svc-out-perf.example.net-out-198.51.100.250|/Common/SNAT-41|automap||",
        "vs-tcp-9101-Proj-1-Unit-1-192.0.2.31|Common|/Common/192.0.2.31:80||0.0.0.0/0|tcp|"
        "/Common/pool-tcp-9101-Proj-1-Unit-1-192.0.2.31||none||",
        "vs-tcp-9105-Proj-5-Unit-5-192.0.2.35|Common|/Common/192.0.2.35:9105|vs-tcp-9105-Proj-5-Unit-5-192.0.2.35|"
        "0.0.0.0/0|tcp|/Common/pool-tcp-9105-Proj-5-Unit-5-192.0.2.35|/Common/SNAT-192-0-2.tcl|automap||",
        "vs-tcp-9210-Lab-2-Lab-2-198.51.100.139|Common|/Common/198.51.100.139:9210|"
        "vs-tcp-9210-Lab-2-Lab-2-198.51.100.139|0.0.0.0/0|tcp|/Common/pool-tcp-9210-Lab-2-Lab-2-198.51.100.139|"
        "/Common/SNAT-192-0-2.tcl|snat|/Common/snatpool_lab|",
        "vs_tcp_80_web01.example.net_192.0.2.141|Common|/Common/192.0.2.141:80|vs_tcp_80_web01.example.net_192.0.2.0|"
        "0.0.0.0/0|tcp|/Common/pl_web-pool141||automap||",
        "vs_tcp_80_web01.example.net_198.51.100.141|Common|/Common/198.51.100.141:8220|"
        "vs_tcp_80_web01.example.net_192.0.2.0|0.0.0.0/0|tcp|/Common/pl_web-pool221||automap||"}},
      {"partitions and folders",
       ReadFixture("virtual-list-partitions-folders.json"),
       {"serviceMain|Tenant_A|/Tenant_A/192.0.2.46:80|App_1|0.0.0.0/0|tcp|/Tenant_A/App_1/web_pool||automap||",
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one row, split to fit the line
        "serviceMain|Monitor_Tenant|/Monitor_Tenant/192.0.2.40:80|App_1|0.0.0.0/0|tcp|"
        "/Monitor_Tenant/App_1/web_pool||automap||",
        "serviceMain|Tenant_B|/Tenant_B/192.0.2.45:80|App_1|0.0.0.0/0|tcp|/Tenant_B/App_1/web_pool||automap||",
        "shop_redirect_vs|Tenant_B|/Tenant_B/198.51.100.101:80||0.0.0.0/0|tcp||/Common/_sys_https_redirect|automap||",
        "shop_vs|Tenant_B|/Tenant_B/198.51.100.101:443||0.0.0.0/0|tcp|/Tenant_B/shop.app/shop_pool||automap||",
        "serviceMain|Tenant_C|/Tenant_C/198.51.100.13:443|A1|0.0.0.0/0|tcp|/Tenant_C/A1/web_pool||automap||",
        "serviceMain-Redirect|Tenant_C|/Tenant_C/198.51.100.13:80|A1|0.0.0.0/0|tcp||/Common/_sys_https_redirect|"
        "automap||"}},
      {"selected keys",
       ReadFixture("virtual-list-select-subpath.json"),
       {"|Tenant_A|||||/Tenant_A/A1/web_pool||||", "|Tenant_B|||||/Tenant_B/A2/web_pool2||||"}},
      // The {"body": ...} wrapper is a request sender's, not the device's: the wrapper holds no known
      // key, and the profiles listing inside it is read from its first "{" on, the wrapper's end left unread.
      {"wrapped", wrapped, {}},
      {"inside the wrapper",
       wrapped.substr(wrapped.find('{', 1)),
       {"f5-tcp-progressive|Common|||||||||", "http|Common|||||||||", "shop_tls|Tenant_A|||||||||"}},
      {"single, fastL4 profile",
       "{\"items\":[" + ReadFixture("virtual-single-expanded-fastl4-vlans.json") + "]}",
       {"app_vs|Common|/Common/192.0.2.10:443||0.0.0.0/0|any|||automap||fastL4:all"}},
      {"single, profiles and policies",
       "{\"items\":[" + ReadFixture("virtual-single-expanded-profiles-policies.json") + "]}",
       {"app_vs|Common|/Common/192.0.2.10:443|Shop front|0.0.0.0/0|tcp||/Common/log_requests|automap||"
        "clientssl:clientside,http:all,tcp-mobile-optimized:clientside,tcp-lan-optimized:serverside"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VirtualServers(c.body), c.items);
  }
}

// The folder of each server within its partition, as `subPath` gives it; none at the top.
TEST(DecodeDeviceAnswers, FoldersOfVirtualServers) {
  struct Case {
    const char* fixture;
    std::vector<std::string> folders;  // name/subPath of each item
  };
  // The listing of selected keys has no names, so its entries start with the slash. In the 17.1
  // listing the servers have no folder, so theirs end with it.
  const Case cases[] = {
      {"virtual-list-partitions-folders.json",
       {"serviceMain/App_1", "serviceMain/App_1", "serviceMain/App_1", "shop_redirect_vs/shop.app", "shop_vs/shop.app",
        "serviceMain/A1", "serviceMain-Redirect/A1"}},
      {"virtual-list-select-subpath.json", {"/A1", "/A2"}},
      {"virtual-list-17.1.json", {"dns/", "http/", "https/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const auto list = DecodeVirtualServerList(ReadFixture(c.fixture));
    // An assertion here ends the whole test, not just this fixture, so later rows do not run after
    // a failed decoding.
    ASSERT_TRUE(list) << list.error().text;
    std::vector<std::string> folders;
    for (const VirtualServer& v : list->items) folders.push_back(v.name + "/" + v.subPath);
    EXPECT_EQ(folders, c.folders);
  }
}

TEST(DecodeDeviceAnswers, ListingRecordAndProfilesReference) {
  const auto list = DecodeVirtualServerList(ReadFixture("virtual-list-17.1.json"));
  ASSERT_TRUE(list) << list.error().text;
  EXPECT_EQ(list->kind, "tm:ltm:virtual:virtualcollectionstate");
  EXPECT_EQ(list->selfLink, "https://localhost/mgmt/tm/ltm/virtual?ver=17.1.0.1");
  // The fixture is one server object, not a listing. Its text is put inside an "items" array,
  // because the list decoder would find no servers in the bare object.
  const auto single = DecodeVirtualServerList("{\"items\":[" + ReadFixture("virtual-single-plain.json") + "]}");
  ASSERT_TRUE(single) << single.error().text;
  ASSERT_EQ(single->items.size(), 1u);
  // A reference that stays valid because `single` lives to the end of the test; the size check
  // above makes index 0 safe to read.
  const auto& reference = single->items[0].profilesReference;
  EXPECT_EQ(reference.link, "https://localhost/mgmt/tm/ltm/virtual/~Common~app_vs/profiles?ver=12.1.2");
  // The device can mark the profiles as a subcollection and give a link without listing them. An
  // empty list next to this flag therefore does not mean that the server has no profiles.
  EXPECT_TRUE(reference.isSubcollection);
  EXPECT_TRUE(reference.items.empty());
}

TEST(DecodeDeviceAnswers, PoolMemberListings) {
  struct Case {
    const char* file;
    std::vector<std::string> names;
    std::string kind;
  };
  // The listings mix addresses, automatically made names and host names, all kept as sent. A pool
  // object decodes without error to an empty list, so only its kind tells it from a pool without
  // members.
  const Case cases[] = {
      {"pool-members-fqdn-ipv6-16.0.json",
       {"192.0.2.8:8080", "_auto_198.51.100.78:80", "_auto_2001.db8.10..2e:80", "api.example.org:8080",
        "shop.example.com:80"},
       "tm:ltm:pool:members:memberscollectionstate"},
      {"pool-members-partition-routedomain.json",
       {"billing01-qa:443", "billing02-qa:443"},
       "tm:ltm:pool:members:memberscollectionstate"},
      // The pool object itself, as a device answers a path without "/members": no items.
      {"pool-single-11.5.json", {}, "tm:ltm:pool:poolstate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto list = DecodePoolMemberList(ReadFixture(c.file));
    ASSERT_TRUE(list) << list.error().text;
    std::vector<std::string> names;
    for (const auto& member : list->items) names.push_back(member.name);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(list->kind, c.kind);
  }
}

TEST(DecodeDeviceAnswers, TransactionAnswers) {
  struct Case {
    const char* file;
    // The width matters: the 12.1 row's 1617283940516273 does not fit 32 bits.
    std::int64_t trans_id;
    std::string state;
  };
  // The last two rows are answers of other sorts. Having no known key with a value, they decode to
  // 0 and an empty state, so a successful decoding alone does not show that a transaction was
  // started.
  const Case cases[] = {
      {"transaction-started-11.5.json", 1412000123, "STARTED"},
      {"transaction-started-12.1.json", 1617283940516273, "STARTED"},
      {"transaction-list-empty-11.6.json", 0, ""},
      {"login-token-response.json", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto record = DecodeTransactionRecord(ReadFixture(c.file));
    ASSERT_TRUE(record) << record.error().text;
    EXPECT_EQ(record->transId, c.trans_id);
    EXPECT_EQ(record->state, c.state);
  }
}

TEST(DecodeDeviceAnswers, ErrorRecords) {
  struct Case {
    std::string name;
    std::string body;
    std::string text;
    std::vector<std::string> stack;
  };
  // The text is the message as sent followed by the code in brackets, and nothing in it is
  // trimmed: the double space in one message stays, and an empty record gives " (code: 0)" with
  // its leading space. The stack is compared on its own because the text does not contain it.
  const Case cases[] = {
      {"401 login failed", ReadFixture("error-401-login-failed.json"), "Authentication failed. (code: 401)", {}},
      {"401 on 17.1",
       ReadFixture("error-401-no-auth-header-17.1.json"),
       "Authorization failed: no user authentication header or token detected. Uri:http://localhost:8100/mgmt/tm/ltm/"
       "virtual Referrer:198.51.100.3 Sender:198.51.100.3 (code: 401)",
       {}},
      {"401 no header",
       ReadFixture("error-401-no-auth-header.json"),
       "Authorization failed: no user authentication header or token detected. Uri:http://localhost:8100/mgmt/tm/ltm/"
       "virtual Referrer:192.0.2.77 Sender:192.0.2.77 (code: 401)",
       {}},
      {"404 member",
       ReadFixture("error-404-member-object-not-found.json"),
       "Object not found - /tenant_a/www.example.com:80 (code: 404)",
       {}},
      {"404 pool",
       ReadFixture("error-404-pool-common.json"),
       "01020036:3: The requested Pool (/Common/shop_pool) was not found. (code: 404)",
       {}},
      {"404 pool in folder",
       ReadFixture("error-404-pool-in-folder.json"),
       "01020036:3: The requested Pool (/TENANT_A/app_one/app_pool1) was not found. (code: 404)",
       {}},
      {"404 not registered",
       ReadFixture("error-404-uri-not-registered.json"),
       "URI path /mgmt/tm/ltm/pool/?Common?shop_pool not registered.  Please verify URI is supported and wait for "
       "/available suffix to be responsive. (code: 404)",
       {}},
      {"404 virtual in folder",
       ReadFixture("error-404-virtual-in-folder.json"),
       "01020036:3: The requested Virtual Server (/TENANT_A/app_one/app_vs1) was not found. (code: 404)",
       {}},
      {"500 mcpd",
       ReadFixture("error-500-mcpd-lost.json"),
       "The connection to mcpd has been lost, try again. (code: 500)",
       {}},
      {"400 with a stack",
       ReadFixture("error-400-error-stack.json"),
       "Found invalid JSON body in the request. (code: 400)",
       {"com.google.gson.JsonSyntaxException: java.io.EOFException: End of input at line 1 column 2",
        "at com.google.gson.Gson.fromJson(Gson.java:813)"}},
      {"negative code",
       R"({"code":-3,"message":"01020036:3: The requested Pool (/Common/p) was not found."})",
       "01020036:3: The requested Pool (/Common/p) was not found. (code: -3)",
       {}},
      {"no keys", "{}", " (code: 0)", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto error = DecodeErrorRecord(c.body);
    ASSERT_TRUE(error) << error.error().text;
    EXPECT_EQ(error->Text(), c.text);
    EXPECT_EQ(error->errorStack, c.stack);
  }
}

}  // namespace
