// The device's answers as records: the LTM listings, the transaction start, the error record.
// Each record holds the keys that the system reads, as members spelt like the keys, so that a
// record, its key table (decode.cpp) and a captured answer read alike; the tables also name the
// keys that are only checked for their JSON kind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace device {

// NOLINTBEGIN(readability-identifier-naming): members spelt like the device's JSON keys, as said above.

struct Profile {
  std::string name;
  std::string context;
};

struct ProfilesReference {
  std::string link;
  bool isSubcollection = false;
  std::vector<Profile> items;  // filled only in a listing with expandSubcollections=true
};

struct SourceAddressTranslation {
  std::string type;
  std::string pool;
};

struct VirtualServer {
  std::string name;
  std::string partition;
  std::string subPath;  // the folder within the partition; empty for a server at its top
  std::string destination;
  std::string description;
  std::string source;
  std::string ipProtocol;
  std::string pool;
  std::vector<std::string> rules;
  SourceAddressTranslation sourceAddressTranslation;
  ProfilesReference profilesReference;
};

struct VirtualServerList {
  std::vector<VirtualServer> items;
  std::string kind;
  std::string selfLink;
};

struct PoolMember {
  std::string name;
};

struct PoolMemberList {
  std::vector<PoolMember> items;
  std::string kind;
  std::string selfLink;
};

struct TransactionRecord {
  std::int64_t transId = 0;
  std::string state;
};

// The device's error record, read from the body of an answer with status 400 or above.
struct ErrorRecord {
  std::int64_t code = 0;
  std::string message;
  std::vector<std::string> errorStack;

  // The message, then " (code: ", the code in decimal, ")".
  std::string Text() const { return message + " (code: " + std::to_string(code) + ")"; }
};

// NOLINTEND(readability-identifier-naming)

}  // namespace device
