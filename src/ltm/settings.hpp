// The run's settings: the four options' values, read from the command line at start-up and only
// read afterwards.
#pragma once

#include <string>
#include <string_view>

namespace ltm {

// The factory-default management address of an F5 device.
inline constexpr std::string_view kDefaultHost = "192.168.1.245";
inline constexpr std::string_view kDefaultUser = "admin";
inline constexpr std::string_view kDefaultPassword;
inline constexpr std::string_view kDefaultFile = "/tmp/ltm.xlsx";

inline constexpr std::string_view kHostHelp = "Host ip address.";
inline constexpr std::string_view kUserHelp = "username to login to the host.";
inline constexpr std::string_view kPasswordHelp = "Password to login to the host.";
inline constexpr std::string_view kFileHelp = "Specifies an alternative configuration file.";

struct Settings {
  std::string host;      // -a: the device address in the base URL
  std::string user;      // -u: the login name
  std::string password;  // -p: the password
  std::string file;      // -f: the workbook path
};

}  // namespace ltm
