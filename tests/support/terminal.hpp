// Pseudo-terminals for tests: one held open, the built binary run with its standard streams on
// one, and the bytes written to it read back the way a terminal shows them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/run_binary.hpp"

namespace testing_support {

// What a terminal shows after `bytes`: printable characters overwrite the line at the cursor,
// "\r" returns to its start, "\n" goes down one line, ESC [ K erases from the cursor to the end of
// the line. Any other control byte or escape sequence is kept in `unknown`.
struct Screen {
  std::vector<std::string> lines;  // the screen's lines from the first, ending with the cursor's
  // A line's text each time the cursor went back to its start over some text: every state of the
  // progress line that was drawn, and each finished line.
  std::vector<std::string> frames;
  std::string unknown;
  // The lines up to the last one with text, each with "\n": "" for an empty screen.
  std::string Text() const;
};
Screen Replay(std::string_view bytes);

// A pseudo-terminal `columns` wide and 24 rows high, both sides closed on exec and when it goes:
// the program's side, which a program writes to as its terminal, and the terminal's side.
class PseudoTerminal {
 public:
  explicit PseudoTerminal(unsigned short columns = 100);
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal();

  int fd() const { return program_; }         // the program's side
  int terminal() const { return terminal_; }  // the terminal's side
  // Closes this process's descriptor of the program's side.
  void CloseProgramSide();
  // Closes the program's side here and reads the terminal's side until no process holds the
  // program's side open any more (EIO): what the terminal shows of everything written to it.
  Screen Finish();

 private:
  int terminal_ = -1;
  int program_ = -1;
};

enum class Stream { kTerminal, kFile };

struct TerminalOptions {
  Stream out = Stream::kTerminal;  // standard output on the terminal or in a file
  Stream err = Stream::kTerminal;
  std::string term = "xterm";  // the TERM the program is given
  // When set, the terminal's interrupt character (^C) is typed once the terminal has received
  // this text: SIGINT from the terminal, as an operator sends it. The terminal then does not echo.
  std::string interrupt_on{};
  // When set, the program's process group is moved to the terminal's background once the terminal
  // has received this text, as a shell's ^Z and bg do (without the stop): another process group of
  // the session takes the foreground.
  std::string background_on{};
  // When set with background_on, this file is created once the move is done.
  std::string moved_file{};
  unsigned short columns = 100;  // the terminal's width
};

struct TerminalRun {
  RunResult run;         // exit status and signal; out and err hold what went to files
  std::string terminal;  // every byte the terminal received, as received
};

// Runs ExportBinary with `args` (through tools/with-test-ca when options.trust_ca is set), as the
// session leader of a new pseudo-terminal (terminal_options.columns wide) that is its controlling terminal and its
// standard input, with standard output and error on the terminal or each in a file of its own.
// options.env, closed_stdout and closed_stderr are not used.
TerminalRun RunOnTerminal(const std::vector<std::string>& args, const RunOptions& options,
                          const TerminalOptions& terminal_options = {});

}  // namespace testing_support
