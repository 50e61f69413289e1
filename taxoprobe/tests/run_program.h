// Runs a built program through the shell for end-to-end tests: its exit status, standard
// output and standard error.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace taxoprobe::testing_run {

struct Ran {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs `command` with /bin/sh; `command` may set variables and redirect standard input.
inline Ran run(const std::string& command) {
  char err_path[] = "/tmp/taxoprobe-test-XXXXXX";
  const int fd = mkstemp(err_path);
  if (fd >= 0) close(fd);
  Ran ran;
  FILE* pipe = popen((command + " 2>" + err_path).c_str(), "r");
  if (pipe == nullptr) return ran;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    ran.out.append(buffer.data(), n);
  const int wait_status = pclose(pipe);
  if (WIFEXITED(wait_status)) ran.status = WEXITSTATUS(wait_status);
  std::ifstream err(err_path);
  std::stringstream text;
  text << err.rdbuf();
  ran.err = text.str();
  std::remove(err_path);
  return ran;
}

// Whether the programs run under AddressSanitizer, which cannot start under a lowered limit
// of address space.
inline constexpr bool sanitized =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
    __has_feature(address_sanitizer);
#else
    false;
#endif

// A count of stored facts as the stop messages write it, as a regular expression: digits in
// groups of three, "1,234,567".
inline const std::string stored_count = "[0-9]{1,3}(,[0-9]{3})*";

// The lines of `text`.
inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace taxoprobe::testing_run
