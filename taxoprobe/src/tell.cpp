// taxoprobe-tell: tells one knowledge base of the taxonomy fact language the knowledge of
// the command line, files and standard input, source after source. Every source is read
// and checked before the first is told, so a bad source leaves nothing told; what the
// knowledge base prints and logs is all the program writes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "corrax/src/util/fatal.h"
#include "taxoprobe/src/kb.h"
#include "taxoprobe/src/logging.h"
#include "taxoprobe/src/sources.h"

namespace {

[[noreturn]] void lost_output(std::string_view reason) {
  corrax::fatal(std::string("taxoprobe-tell: cannot write standard output: ").append(reason));
}

// Tells each text in turn. The knowledge base prints its output lines with fmt, which
// throws when standard output refuses them (a full disk, a closed descriptor).
void tell_all(const std::vector<std::string>& texts) {
  taxoprobe::KB kb = taxoprobe::IsaGen::gen_kb();
  try {
    for (const std::string& text : texts) kb.tell(text);
  } catch (const std::system_error& e) {
    lost_output(e.code().message());
  }
}

// Stops with failure when anything written to standard output was lost, so that a run
// whose lines went missing does not end with success.
void finish_output() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) lost_output(std::strerror(errno));
}

}  // namespace

int main(int argc, char** argv) {
  // a line goes out when it is printed, so that with 2>&1 the output lines stand among the
  // log records in the order they happened
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  const std::vector<taxoprobe::Source> sources = taxoprobe::parse_sources(argc, argv);
  taxoprobe::init_logging("taxoprobe-tell");
  const std::vector<std::string> texts = taxoprobe::read_sources(sources);
  tell_all(texts);
  finish_output();
}
