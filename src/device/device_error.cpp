// The text of the device's error record.
#include <string>

#include "device/records.hpp"

namespace device {

std::string DeviceError::Text() const { return message + " (code: " + std::to_string(code) + ")"; }

}  // namespace device
