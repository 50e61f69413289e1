// The programs' output buffers and their writes.
#include "taxoprobe/src/output.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "corrax/src/util/visible.h"

namespace taxoprobe {
namespace {

// The two standard streams, each sent on before the other takes text. Constant-initialised,
// so that a signal handler finds them whenever it comes.
struct Standard {
  Output out{STDOUT_FILENO, &err};
  Output err{STDERR_FILENO, &out};
};
constinit Standard standard;

// Writes what it can of `text` to `fd`, retrying after a signal; the errno value of the
// failure that stopped it, or 0. `sent`, when given, counts the bytes written.
int write_all(int fd, std::string_view text, std::atomic<std::size_t>* sent) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    text.remove_prefix(static_cast<std::size_t>(n));
    if (sent != nullptr) sent->fetch_add(static_cast<std::size_t>(n), std::memory_order_relaxed);
  }
  return 0;
}

// write_all with SIGINT and SIGTERM held off: their stops write what is held and not yet
// written, and a signal that came while the system wrote would find the bytes it wrote still
// uncounted.
int write_between_stops(int fd, std::string_view text, std::atomic<std::size_t>* sent) {
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  const int error = write_all(fd, text, sent);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return error;
}

}  // namespace

void Output::print(std::string_view text, IfLost if_lost) {
  if (text.size() > capacity) {
    if (before_ != nullptr) before_->send();
    send();
    if (if_lost == IfLost::stop) vital_ = true;
    ended(write_between_stops(fd_, text, nullptr));
    return;
  }
  char* at = room_for(text.size());
  if (if_lost == IfLost::stop) vital_ = true;
  std::memcpy(at, text.data(), text.size());
  hold(text.size());
}

void Output::print(std::initializer_list<std::string_view> pieces) {
  std::size_t size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  if (size > capacity) {
    std::string joined;
    for (const std::string_view piece : pieces) joined += piece;
    print(joined);
    return;
  }
  char* at = room_for(size);
  vital_ = true;
  for (const std::string_view piece : pieces) {
    std::memcpy(at, piece.data(), piece.size());
    at += piece.size();
  }
  hold(size);
}

char* Output::room_for(std::size_t size) {
  if (before_ != nullptr && before_->held_.load(std::memory_order_relaxed) != 0) before_->send();
  if (size > capacity - held_.load(std::memory_order_relaxed)) send();
  return bytes_.data() + held_.load(std::memory_order_relaxed);
}

void Output::hold(std::size_t size) {
  // the bytes are in place before a signal handler can count them
  std::atomic_signal_fence(std::memory_order_release);
  held_.store(held_.load(std::memory_order_relaxed) + size, std::memory_order_relaxed);
  if (is_terminal()) send();
}

void Output::send() {
  const std::size_t held = held_.load(std::memory_order_relaxed);
  if (held == 0) return;
  const int error = write_between_stops(fd_, std::string_view(bytes_.data(), held), &sent_);
  // emptied in this order, a signal handler never finds bytes to write twice; a stop that
  // ends the program on the refusal writes nothing of them
  held_.store(0, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_release);
  sent_.store(0, std::memory_order_relaxed);
  ended(error);
}

void Output::ended(int error) {
  const bool vital = vital_;
  vital_ = false;
  if (error != 0 && vital && on_refused_ != nullptr) on_refused_(error);
}

void Output::send_at_once() const noexcept {
  const std::size_t sent = sent_.load(std::memory_order_relaxed);
  const std::size_t held = held_.load(std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_acquire);
  if (sent < held) write_all(fd_, std::string_view(bytes_.data() + sent, held - sent), nullptr);
}

bool Output::is_terminal() {
  if (terminal_ < 0) terminal_ = ::isatty(fd_) != 0 ? 1 : 0;
  return terminal_ == 1;
}

void print_shown_line(Output& out, std::string_view text) {
  const bool plain =
      std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
  if (plain) {
    out.print({text, "\n"});
  } else {
    out.print({corrax::visible(text), "\n"});
  }
}

Output& standard_output() { return standard.out; }
Output& standard_error() { return standard.err; }

void send_printed() {
  standard.out.send();
  standard.err.send();
}

void send_printed_at_once() noexcept {
  standard.out.send_at_once();
  standard.err.send_at_once();
}

}  // namespace taxoprobe
