// The device's answers as records: the LTM listings, the transaction start, the error record.
// Each record holds the keys that the system reads; the decoder's key tables (decode.cpp) also
// name the keys that are only checked for their JSON kind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace device {

struct DeviceProfile {
  std::string name;
  std::string context;
};

struct DeviceProfilesReference {
  std::string link;
  bool isSubcollection = false;
  std::vector<DeviceProfile> items;  // filled only in a listing with expandSubcollections=true
};

struct DeviceSourceAddressTranslation {
  std::string type;
  std::string pool;
};

struct DeviceVirtualServer {
  std::string name;
  std::string partition;
  std::string destination;
  std::string description;
  std::string source;
  std::string ipProtocol;
  std::string pool;
  std::vector<std::string> rules;
  DeviceSourceAddressTranslation sourceAddressTranslation;
  DeviceProfilesReference profilesReference;
};

struct DeviceVirtualServerList {
  std::vector<DeviceVirtualServer> items;
  std::string kind;
  std::string selfLink;
};

struct DevicePoolMember {
  std::string name;
};

struct DevicePoolMemberList {
  std::vector<DevicePoolMember> items;
  std::string kind;
  std::string selfLink;
};

struct TransactionRecord {
  std::int64_t transId = 0;
  std::string state;
};

// The device's error record, read from the body of an answer with status 400 or above.
struct DeviceError {
  std::int64_t code = 0;
  std::string message;
  std::vector<std::string> errorStack;

  // "%s (code: %d)": the message, then " (code: ", the code in decimal, ")".
  std::string Text() const;
};

}  // namespace device
