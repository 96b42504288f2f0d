// Start-up: the options into the settings, and the masking of the password on the command line.
#pragma once

#include <span>
#include <string>
#include <variant>

#include "flags/flag_set.hpp"
#include "ltm/settings.hpp"

namespace ltm {

// A fresh option set headed by `program` with -a, -u, -p and -f declared in that order on the
// members of `settings`, whose defaults it stores at once. Its Parse fills them and ends nothing;
// `settings` must outlive it.
flags::FlagSet DeclareOptions(std::string program, Settings& settings);

// Overwrites, with 'x' bytes of the same length, every value of option p in `places` inside the
// argument strings `argv` (argv[0] the program, so place.word counts from argv[1]). The length is
// kept because the strings sit back to back in the process's argument memory: a shorter value
// would need a NUL, which ps and /proc/PID/cmdline show as a word break.
void MaskPasswordValues(char** argv, std::span<const flags::ValuePlace> places);

// Parses the command line and masks the password values in `argv`. Gives the settings to run
// with, or the exit status when the run ends here: 0 after help (the usage text on stderr), 2
// after a command-line error (its message line and the usage text on stderr).
std::variant<Settings, int> ParseCommandLine(int argc, char** argv);

}  // namespace ltm
