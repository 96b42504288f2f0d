// Query string encoding.
#include "device/query.hpp"

#include "device/percent_encoding.hpp"

namespace device {

std::string EncodeQuery(const QueryParameters& parameters) {
  std::string out;
  for (const auto& [key, values] : parameters) {
    for (const std::string& value : values) {
      // An empty out means that no pair is written yet, as each pair adds at least its "="; a key
      // without values adds nothing.
      if (!out.empty()) out += '&';
      AppendPercentEncoded(out, key, ' ', '+');
      out += '=';
      AppendPercentEncoded(out, value, ' ', '+');
    }
  }
  return out;
}

}  // namespace device
