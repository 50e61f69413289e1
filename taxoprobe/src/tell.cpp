// taxoprobe-tell: tells one knowledge base of the taxonomy fact language the knowledge of
// the command line, files and standard input, source after source, and answers questions
// about what it then holds. Every source is read and parsed, and every question checked,
// before the first source is told, so a bad one leaves nothing told; a stop while telling
// names the source and the place. With --check it tells nothing and reports every problem
// of the sources instead; with -i (or no source on a terminal) it opens a session on what
// it told. What the knowledge base prints and logs is all the program writes, but for the
// session's answers and messages. Running out of memory, an interrupt or a standard output that
// refuses the lines end the run with one line on standard error counting the stored facts.
#include <fmt/core.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "corrax/include/corrax/corrax.h"
#include "corrax/src/util/failure.h"
#include "corrax/src/util/visible.h"
#include "taxoprobe/src/checker.h"
#include "taxoprobe/src/hints.h"
#include "taxoprobe/src/logging.h"
#include "taxoprobe/src/options.h"
#include "taxoprobe/src/output.h"
#include "taxoprobe/src/session.h"
#include "taxoprobe/src/sources.h"
#include "taxoprobe/src/stops.h"
#include "taxoprobe/src/telling.h"
#include "taxoprobe/src/why.h"

namespace {

// Stops before anything is told when a question of `option` is not a fact pattern.
void check_questions(const std::vector<std::string>& questions, std::string_view option = "--ask") {
  corrax::Engine empty;
  for (std::size_t i = 0; i < questions.size(); ++i) {
    try {
      empty.ask(questions[i]);
    } catch (const corrax::Error& e) {
      taxoprobe::stop(fmt::format("taxoprobe-tell: {} #{}: in the pattern {}:\n{}", option, i + 1,
                                  taxoprobe::shown_quote(questions[i]),
                                  taxoprobe::with_help(e.message(), questions[i])));
    }
  }
}

// The size above which a file is read in pieces: TAXOPROBE_WHOLE_SOURCE_BYTES when it is a
// count, which tests set to tell small files in pieces, else taxoprobe::whole_source_bytes.
std::uint64_t whole_source_bytes() {
  const char* set = std::getenv("TAXOPROBE_WHOLE_SOURCE_BYTES");
  if (set == nullptr) return taxoprobe::whole_source_bytes;
  return taxoprobe::read_count(set).value_or(taxoprobe::whole_source_bytes);
}

void print_text(std::string_view text) {
  taxoprobe::print_shown_line(taxoprobe::standard_output(), text);
}

void print_fact(const corrax::Fact& fact) { print_text(fact.text); }

// Prints each diagnostic of `text`, which begins on line `first_line` of `source`, on standard
// error; true when none is an error.
bool check_text_of(const taxoprobe::Source& source, std::string_view text, std::uint32_t first_line,
                   const taxoprobe::FactsBefore& facts_before) {
  bool ok = true;
  for (corrax::Diagnostic& d : taxoprobe::check_text(source.label, text, facts_before)) {
    if (d.place.line != 0) d.place.line += first_line - 1;
    // a refused standard error loses the diagnostic, not the status
    taxoprobe::standard_error().print(corrax::to_string(d) + "\n", taxoprobe::IfLost::pass);
    if (d.severity == corrax::Diagnostic::Severity::error) ok = false;
  }
  return ok;
}

// Prints each diagnostic of the sources on standard error; true when none is an error.
bool check_sources(const std::vector<taxoprobe::Source>& sources,
                   const std::vector<taxoprobe::SourceText>& texts, bool quiet) {
  // the facts of the sources checked so far, which a rule of a later source never sees
  corrax::Engine told;
  const taxoprobe::FactsBefore facts_before = [&told](std::string_view antecedent) {
    std::size_t facts = 0;
    told.ask(antecedent, [&facts](const corrax::Fact&) { ++facts; });
    return facts;
  };
  const auto learn = [&told](std::string_view text, const taxoprobe::Source& source,
                             std::uint32_t first_line) {
    try {
      told.tell_facts(text, source.label, first_line);
    } catch (const corrax::Error&) {
      // what does not tell was reported as an error of its own
    }
  };
  bool ok = true;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const taxoprobe::FactsBefore& before = quiet ? taxoprobe::FactsBefore() : facts_before;
    if (!texts[i].is_in_pieces()) {
      ok = check_text_of(sources[i], texts[i].text, 1, before) && ok;
      // a source read whole is small enough to keep its facts; one read in pieces is not,
      // as checking takes no memory that grows with the source
      if (!quiet && i + 1 < sources.size()) learn(texts[i].text, sources[i], 1);
      continue;
    }
    for (const taxoprobe::Piece& piece : texts[i].pieces) {
      ok = check_text_of(sources[i], taxoprobe::read_piece(sources[i], piece), piece.first_line,
                         before) &&
           ok;
    }
  }
  return ok;
}

// Tells `text`, the content of `source`, to `engine` as one telling: a file read in pieces as
// the rules of every piece, then the facts of every piece.
void tell_source(corrax::Engine& engine, const taxoprobe::Source& source,
                 const taxoprobe::SourceText& text) {
  if (!text.is_in_pieces()) {
    engine.tell(text.text, source.label);
    return;
  }
  for (const taxoprobe::Piece& piece : text.pieces) {
    if (piece.has_rules) {
      engine.tell_rules(taxoprobe::read_piece(source, piece), source.label, piece.first_line);
    }
  }
  for (const taxoprobe::Piece& piece : text.pieces) {
    engine.tell_facts(taxoprobe::read_piece(source, piece), source.label, piece.first_line);
  }
}

// Tells each text in turn to one engine, then answers the questions. What each source prints
// and logs is sent on when it is told.
void tell_all(const taxoprobe::Command& command, const std::vector<taxoprobe::SourceText>& texts) {
  corrax::Options options;
  if (command.max_facts != std::numeric_limits<std::uint64_t>::max()) {
    options.max_facts = command.max_facts;
  }
  if (command.max_steps != 0) options.max_steps = command.max_steps;
  if (command.max_memory != 0) options.max_memory = command.max_memory;
  options.on_output = [](std::string_view fact) {
    taxoprobe::standard_output().print({"ADDING FACT: ", fact, "\n"});
  };
  if (!command.quiet) {
    options.on_warning = [](const corrax::Diagnostic& warning) {
      // a refused standard error loses the warning, not the telling
      taxoprobe::standard_error().print(corrax::to_string(warning) + "\n", taxoprobe::IfLost::pass);
    };
  }
  options.on_fact = taxoprobe::fact_log();
  options.on_rule = taxoprobe::rule_log();
  options.record_derivations = !command.why.empty();
  if (command.why_all) options.other_derivations = taxoprobe::kept_ways;
  corrax::Engine engine(std::move(options));
  taxoprobe::count_facts_of(&engine);
  try {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      taxoprobe::say_phase("telling", &command.sources[i].name);
      tell_source(engine, command.sources[i], texts[i]);
      taxoprobe::send_printed();
    }
    taxoprobe::say_phase(nullptr, nullptr);
    for (const std::string& question : command.questions) engine.ask(question, print_fact);
    if (command.list) engine.fact_texts(print_text);
    taxoprobe::print_why(engine, command);
  } catch (const corrax::Error& e) {
    taxoprobe::stop("taxoprobe-tell: " + taxoprobe::report_of(e));
  }
  taxoprobe::count_facts_of<corrax::Engine>(nullptr);
}

void run(int argc, char** argv) {
  const taxoprobe::Command command = taxoprobe::parse_command(argc, argv);
  taxoprobe::init_logging("taxoprobe-tell", taxoprobe::stop_for_lost_log);
  std::vector<taxoprobe::SourceText> texts =
      taxoprobe::read_sources(command.sources, whole_source_bytes());
  if (command.check) {
    const bool ok = check_sources(command.sources, texts, command.quiet);
    taxoprobe::send_printed();
    std::exit(ok ? EXIT_SUCCESS : EXIT_FAILURE);
  }
  taxoprobe::check_knowledge(command.sources, texts);
  check_questions(command.questions);
  check_questions(command.why, "--why");
  check_questions(command.why_not, "--why-not");
  if (command.interactive) {
    taxoprobe::run_session(command, texts);
  } else {
    tell_all(command, texts);
  }
}

}  // namespace

int main(int argc, char** argv) {
  taxoprobe::install_stops("taxoprobe-tell");
  try {
    run(argc, argv);
  } catch (const corrax::Failure& failure) {
    // a failure outside any telling: input nested too deep for the knowledge grammar
    taxoprobe::stop(failure.message());
  }
  taxoprobe::send_printed();
}
