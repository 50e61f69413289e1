// taxoprobe-tell: tells one knowledge base of the taxonomy fact language the knowledge of
// the command line, files and standard input, source after source, and answers questions
// about what it then holds. Every source is read and parsed, and every question checked,
// before the first source is told, so a bad one leaves nothing told; a stop while telling
// names the source and the place. With --check it tells nothing and reports every problem
// of the sources instead. What the knowledge base prints and logs is all
// the program writes. Running out of memory, an interrupt or a standard output that
// refuses the lines end the run with one line on standard error counting the stored facts.
#include <fmt/core.h>

#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "corrax/src/util/fatal.h"
#include "corrax/src/util/visible.h"
#include "taxoprobe/src/checker.h"
#include "taxoprobe/src/kb.h"
#include "taxoprobe/src/logging.h"
#include "taxoprobe/src/questions.h"
#include "taxoprobe/src/sources.h"
#include "taxoprobe/src/stops.h"
#include "taxoprobe/src/telling.h"

namespace {

// Stops before anything is told when a question is not a fact pattern.
void check_questions(const std::vector<std::string>& questions) {
  for (std::size_t i = 0; i < questions.size(); ++i) {
    if (const std::optional<std::string> error = taxoprobe::question_error(questions[i])) {
      corrax::fatal(fmt::format("taxoprobe-tell: --ask #{}: in the pattern {}:\n{}", i + 1,
                                corrax::visible_quote(questions[i]), *error));
    }
  }
}

void print_facts(const std::vector<std::string_view>& facts) {
  for (const std::string_view fact : facts) fmt::print(stdout, "{}\n", corrax::visible(fact));
}

// Tells each text in turn. The knowledge base prints its output lines with fmt, which
// throws when standard output refuses them (a full disk, a closed descriptor).
void tell_all(const taxoprobe::Command& command, const std::vector<std::string>& texts) {
  taxoprobe::KB kb = taxoprobe::IsaGen::gen_kb();
  taxoprobe::count_facts_of(&kb);
  kb.set_max_facts(command.max_facts);
  // the record answers the questions, and names the fact that set a rule off when it stops
  kb.keep_fact_record();
  try {
    taxoprobe::tell_sources(kb, command.sources, texts);
    for (const std::string& question : command.questions) print_facts(taxoprobe::ask(kb, question));
    if (command.list) print_facts(taxoprobe::list(kb));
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
  if (command.check) return taxoprobe::check_sources(command.sources, texts) ? 0 : 1;
  taxoprobe::check_knowledge(command.sources, texts);
  check_questions(command.questions);
  tell_all(command, texts);
  taxoprobe::flush_output(stdout);
}
