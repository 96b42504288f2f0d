// The document property parts: docProps/app.xml (who wrote the file) and docProps/core.xml (when).
#include "workbook/doc_props.hpp"

#include "workbook/part_reader.hpp"

namespace workbook {
namespace {

constexpr std::string_view kPart = "docProps/core.xml";
constexpr std::string_view kCoreHead =
    "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
    "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
    "<dcterms:created xsi:type=\"dcterms:W3CDTF\">";
constexpr std::string_view kCoreMiddle = "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">";
constexpr std::string_view kCoreTail = "</dcterms:modified></cp:coreProperties>";

// "YYYY-MM-DDTHH:MM:SSZ" in digits where the pattern has them.
bool IsTime(std::string_view text) {
  constexpr std::string_view kPattern = "0000-00-00T00:00:00Z";
  if (text.size() != kPattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kPattern[i] == '0' ? !digit : text[i] != kPattern[i]) return false;
  }
  return true;
}

}  // namespace

DocTimes DocTimesAt(std::time_t when) {
  std::tm utc{};
  gmtime_r(&when, &utc);
  char stamp[32];
  // The length strftime gives, not a terminator: after a failure (0) the array holds nothing defined.
  const std::string text(stamp, std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc));
  return {text, text};
}

std::string WriteAppProperties() {
  std::string out(kXmlDeclaration);
  out.append(
      "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
      "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
      "<Application>ltm-export</Application><DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop>"
      "<LinksUpToDate>false</LinksUpToDate><SharedDoc>false</SharedDoc>"
      "<HyperlinksChanged>false</HyperlinksChanged><AppVersion>1.0000</AppVersion></Properties>");
  return out;
}

std::string WriteCoreProperties(const DocTimes& times) {
  std::string out(kXmlDeclaration);
  out.append(kCoreHead).append(times.created).append(kCoreMiddle).append(times.modified).append(kCoreTail);
  return out;
}

Result<DocTimes> ReadCoreProperties(std::string_view xml) {
  PartReader in(xml, kPart);
  std::string_view created;
  std::string_view modified;
  if (!in.Take(kXmlDeclaration) || !in.Take(kCoreHead) || !in.TakeUntil('<', created) || !IsTime(created) ||
      !in.Take(kCoreMiddle) || !in.TakeUntil('<', modified) || !IsTime(modified) || !in.Take(kCoreTail) ||
      !in.AtEnd()) {
    return std::unexpected(in.Unexpected());
  }
  return DocTimes{std::string(created), std::string(modified)};
}

}  // namespace workbook
