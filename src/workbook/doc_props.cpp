// The document property parts: docProps/app.xml (who wrote the file) and docProps/core.xml (when).
#include "workbook/doc_props.hpp"

#include "workbook/xml_text.hpp"

namespace workbook {
namespace {

// Produces the two property parts as strings: the app part is fixed text, the core part is three
// fixed fragments with two timestamps between them. DocTimesAt makes the timestamps in the form
// that WriteCoreProperties inserts.
constexpr std::string_view kCoreHead =
    "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
    "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
    "<dcterms:created xsi:type=\"dcterms:W3CDTF\">";
constexpr std::string_view kCoreMiddle = "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">";
constexpr std::string_view kCoreTail = "</dcterms:modified></cp:coreProperties>";

}  // namespace

// The Z in the format is a literal that declares UTC, so the time is broken down with gmtime_r;
// local time would give a wrong instant under the same Z.
DocTimes DocTimesAt(std::time_t when) {
  std::tm utc{};
  gmtime_r(&when, &utc);
  // A four-digit year takes 20 characters plus the terminator, which fits.
  char stamp[32];
  // The length strftime gives, not a terminator: after a failure (0) the array holds nothing defined.
  const std::string text(stamp, std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc));
  return {text, text};
}

// Depends on no input, so each call gives the same bytes.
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

// The times go in unescaped and unchecked, so they must already be W3CDTF texts without XML
// special characters, as DocTimesAt writes them.
std::string WriteCoreProperties(const DocTimes& times) {
  std::string out(kXmlDeclaration);
  out.append(kCoreHead).append(times.created).append(kCoreMiddle).append(times.modified).append(kCoreTail);
  return out;
}

}  // namespace workbook
