// taxoprobe-tell: tells one knowledge base of the taxonomy fact language the knowledge of
// the command line, files and standard input, source after source. Every source is read
// and parsed before the first is told, so a bad source leaves nothing told; a stop while
// telling names the source and the place. What the knowledge base prints and logs is all
// the program writes. Running out of memory, an interrupt or a standard output that
// refuses the lines end the run with one line on standard error counting the stored facts.
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "taxoprobe/src/kb.h"
#include "taxoprobe/src/logging.h"
#include "taxoprobe/src/sources.h"
#include "taxoprobe/src/stops.h"
#include "taxoprobe/src/telling.h"

namespace {

// Tells each text in turn. The knowledge base prints its output lines with fmt, which
// throws when standard output refuses them (a full disk, a closed descriptor).
void tell_all(const taxoprobe::Command& command, const std::vector<std::string>& texts) {
  taxoprobe::KB kb = taxoprobe::IsaGen::gen_kb();
  taxoprobe::count_facts_of(&kb);
  kb.set_max_facts(command.max_facts);
  // the stored facts' texts name the fact that set a rule off when it stops
  kb.keep_fact_record();
  try {
    taxoprobe::tell_sources(kb, command.sources, texts);
  } catch (const std::system_error& e) {
    taxoprobe::stop_for_lost_output(e.code().value());
  }
  taxoprobe::count_facts_of(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  taxoprobe::install_stops("taxoprobe-tell");
  // a line goes out when it is printed, so that with 2>&1 the output lines stand among the
  // log records in the order they happened
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  const taxoprobe::Command command = taxoprobe::parse_command(argc, argv);
  taxoprobe::init_logging("taxoprobe-tell");
  const std::vector<std::string> texts = taxoprobe::read_sources(command.sources);
  taxoprobe::check_knowledge(command.sources, texts);
  tell_all(command, texts);
  taxoprobe::flush_output(stdout);
}
