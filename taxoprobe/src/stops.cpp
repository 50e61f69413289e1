// The stops of both programs: out of memory, an interrupt, output and log records that
// cannot be written.
#include "taxoprobe/src/stops.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>

#include "taxoprobe/src/output.h"

namespace taxoprobe {
namespace {

static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
              "the interrupt handler reads the count of stored facts");

std::string_view program_name = "taxoprobe";
const void* counted = nullptr;
FactCount count = nullptr;
const char* phase = nullptr;
const std::string* phase_source = nullptr;
// what SIGINT does instead of the stop, when set
std::atomic<void (*)()> on_interrupt_instead = nullptr;
static_assert(std::atomic<void (*)()>::is_always_lock_free);

// Given back when memory runs out. Under an address-space limit even the stack cannot grow
// then, and the stop's own frames need a page or two of it; a block this large is mapped
// on its own, so freeing it returns its addresses to the system at once.
constexpr std::size_t reserve_bytes = std::size_t{1} << 20;
void* reserve = nullptr;

// A stop's message, written into a fixed buffer: fmt formats into it without allocating,
// and the count is read at the moment of the stop.
class StopLine {
 public:
  // `at_phase`: the phase and the source are said, when there is one.
  StopLine(std::string_view what, bool at_phase) {
    append("{}: {}", program_name, what);
    if (at_phase && phase != nullptr && phase_source != nullptr) {
      append(" while {} {}", phase, std::string_view(*phase_source));
    }
    if (counted != nullptr) append(" after {} stored facts", fmt::group_digits(count(counted)));
  }
  std::string_view text() const { return {text_.data(), size_}; }

 private:
  template <class... Args>
  void append(fmt::format_string<Args...> format, Args&&... args) {
    const std::size_t room = text_.size() - size_;
    const std::size_t wanted =
        fmt::format_to_n(text_.data() + size_, room, format, std::forward<Args>(args)...).size;
    size_ += std::min(room, wanted);
  }

  std::array<char, 256> text_;
  std::size_t size_ = 0;
};

// Writes all of `bytes` to `fd`, or as much as the descriptor takes: a full or closed standard
// error loses the message but never keeps the program from ending.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Writes `message` and a line feed to standard error and ends the process with `status` at
// once: no flushing, no exit functions, nothing that allocates.
[[noreturn]] void stop_at_once(std::string_view message, int status) {
  write_all(STDERR_FILENO, message);
  write_all(STDERR_FILENO, "\n");
  _exit(status);
}

void out_of_memory() {
  std::free(reserve);
  reserve = nullptr;
  // writing the buffers that are there allocates nothing; exit functions might
  send_printed_at_once();
  stop_at_once(StopLine("out of memory", true).text(), EXIT_FAILURE);
}

extern "C" void interrupted(int /*signal*/) {
  if (void (*instead)() = on_interrupt_instead.load(std::memory_order_relaxed)) {
    // the interrupted code may be about to read errno
    const int saved = errno;
    instead();
    errno = saved;
    return;
  }
  send_printed_at_once();
  stop_at_once(StopLine("interrupted", false).text(), 128 + SIGINT);
}

// SIGTERM ends the process as it always did, killed by the signal, but with what was
// printed written first.
extern "C" void terminated(int signal) {
  send_printed_at_once();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Makes `signal` call `handler`, with the other stop signal held off meanwhile, unless it was
// ignored at start (as SIGINT is for a background job).
void catch_signal(int signal, void (*handler)(int)) {
  struct sigaction action = {};
  if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) return;
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  action.sa_flags = 0;
  sigaction(signal, &action, nullptr);
}

}  // namespace

void install_stops(std::string_view program) {
  program_name = program;
  reserve = std::malloc(reserve_bytes);
  std::set_new_handler(&out_of_memory);
  standard_output().when_refused(&stop_for_lost_output);
  catch_signal(SIGINT, &interrupted);
  catch_signal(SIGTERM, &terminated);
}

void interrupt_with(void (*on_interrupt)()) {
  on_interrupt_instead.store(on_interrupt, std::memory_order_relaxed);
}

void count_facts_of(const void* of, FactCount counter) {
  counted = of;
  count = counter;
}

void say_phase(const char* now, const std::string* source) {
  phase = now;
  phase_source = source;
}

void stop(std::string_view message) {
  // written without formatting, so that nothing on the way out allocates or throws
  send_printed_at_once();
  write_all(STDERR_FILENO, message);
  write_all(STDERR_FILENO, "\n");
  std::exit(EXIT_FAILURE);
}

void flush_output(std::FILE* out) {
  if (std::fflush(out) != 0 || std::ferror(out)) stop_for_lost_output(errno);
}

void stop_for_lost_output(int error) {
  stop(fmt::format("{}: cannot write standard output: {}", program_name, std::strerror(error)));
}

void stop_for_lost_log(int error) {
  stop(fmt::format("{}: cannot write standard error: {}", program_name, std::strerror(error)));
}

}  // namespace taxoprobe
