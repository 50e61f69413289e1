// What the programs print, held for large writes: one buffer for standard output and one for
// standard error, each sent on with write(2) when it is full and at the points where a reader
// waits for what was printed (the end of a telling, a stop, the end of the run, before the
// session reads a line). Before anything goes into one stream's buffer the other's is sent
// on, so that when both streams go to one pipe or file (2>&1) the lines stand in the order
// they were printed. A stream that is a terminal is sent on at each print, line by line.
// SIGINT and SIGTERM are held off while a buffer is written, so that their stops, which write
// what is held and not yet written, write nothing twice.
//
// Invariant: at most one of the two standard streams holds text at any time.
#pragma once

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string_view>

namespace taxoprobe {

// Whether losing a text, when its stream refuses it, is worth the stream's refusal handler.
enum class IfLost {
  stop,  // the handler is called (lines of output, log records)
  pass,  // the text is dropped and the program goes on (warnings, diagnostics, messages)
};

// The text printed to one file descriptor, held until it is sent on.
class Output {
 public:
  // An output to `fd`; `before`, when given, is sent on before anything goes into this one.
  constexpr Output(int fd, Output* before) : fd_(fd), before_(before) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Holds `text` after what is held; a print call carries whole lines.
  void print(std::string_view text, IfLost if_lost = IfLost::stop);
  // Holds `pieces`, one after the other, as print holds their concatenation.
  void print(std::initializer_list<std::string_view> pieces);
  template <class... Args>
  void print(fmt::format_string<Args...> format, Args&&... args) {
    fmt::memory_buffer text;
    fmt::format_to(std::back_inserter(text), format, std::forward<Args>(args)...);
    print(std::string_view(text.data(), text.size()));
  }

  // Writes what is held. What the descriptor refuses is dropped; when it held a text printed
  // with IfLost::stop, the refusal handler is then called with the errno value.
  void send();

  // What `send` calls for a refused text; nullptr: none, the text is lost and the program
  // goes on. The handler may end the process; if it returns, the output goes on.
  void when_refused(void (*handler)(int error)) { on_refused_ = handler; }

  // Writes what is held and not yet written, ignoring every failure. Safe in a signal
  // handler, also one that came in the middle of a print or a send: for the process's end.
  void send_at_once() const noexcept;

 private:
  static constexpr std::size_t capacity = std::size_t{1} << 16;

  // Makes room for `size` bytes after what is held, sending on first what must go before
  // them; returns where they go. REQUIRES: size <= capacity.
  char* room_for(std::size_t size);
  // Counts the `size` bytes written at room_for as held.
  void hold(std::size_t size);
  // Ends a write that failed with the errno value `error`, or succeeded (0): calls the
  // refusal handler if a text that is not to be lost was lost.
  void ended(int error);
  bool is_terminal();

  int fd_;
  Output* before_;
  void (*on_refused_)(int) = nullptr;
  bool vital_ = false;  // whether a text printed with IfLost::stop is held
  int terminal_ = -1;   // whether fd_ is a terminal; -1: not asked yet
  // held_ bytes of bytes_ are complete texts, of which the first sent_ are written; a
  // signal handler reads both
  std::atomic<std::size_t> held_ = 0;
  std::atomic<std::size_t> sent_ = 0;
  std::array<char, capacity> bytes_ = {};
};

// The programs' standard output and standard error, each sent on before the other takes text.
Output& standard_output();
Output& standard_error();

// Prints `text` and a line feed to `out`, made visible as corrax::visible shows input; text
// of printable ASCII, as most facts are, goes as it stands without being copied.
void print_shown_line(Output& out, std::string_view text);

// Sends on both standard streams (only one holds anything).
void send_printed();

// Writes what both standard streams hold, ignoring failures; safe in a signal handler.
void send_printed_at_once() noexcept;

}  // namespace taxoprobe
