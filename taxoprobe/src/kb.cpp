// The knowledge base: telling, the inference loop over the three queues, and the factory.
#include "taxoprobe/src/kb.h"

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <span>
#include <utility>

#include "absl/container/inlined_vector.h"
#include "corrax/src/kparser.h"
#include "corrax/src/util/fatal.h"
#include "corrax/src/util/unicode.h"
#include "taxoprobe/src/logging.h"

namespace taxoprobe {
namespace {

using corrax::Activation;
using corrax::Antecedents;
using corrax::CXPaths;
using corrax::CXRule;
namespace kgrammar = corrax::kgrammar;
using corrax::Matching;
using corrax::peg::Node;

// Lexicons and fact readers live until the process ends. They hang off one holder that is
// never destroyed, so they stay reachable and leak checkers keep quiet about them.
struct Holder {
  std::deque<corrax::Lexicon> lexicons;
  std::deque<CXParser> parsers;
};
Holder& holder() {
  static Holder* const h = new Holder;
  return *h;
}

// The first non-white-space-only node of a parse: the teller walks it. A text that begins
// with a comment yields a WHITESPACE node before `rknowledge`; it is passed over so that such
// a text is told like any other.
Node first_sentence_node(const corrax::peg::Tree& tree) {
  const corrax::peg::Nodes top = tree.top();
  if (top.empty()) corrax::fatal("initial parse tree");
  for (Node node : top) {
    if (!node.is<kgrammar::Grammar, kgrammar::WHITESPACE>()) return node;
  }
  corrax::fatal("initial parse tree");
}

// True for the pieces of a rule whose texts the fact cache keeps: facts and the output.
bool is_fact_text(Node piece) {
  return piece.is<kgrammar::Grammar, kgrammar::fact>() ||
         piece.is<kgrammar::Grammar, kgrammar::output>();
}

// True when a leaf of the fact is a variable.
bool holds_variable(const CXPaths& paths) {
  for (const corrax::CXPath& path : paths) {
    if (path.value->is_var) return true;
  }
  return false;
}

[[noreturn]] void stop_at_fact_limit(std::uint64_t limit) {
  corrax::fatal(fmt::format("fact limit reached: more than {} {} would be stored",
                            fmt::group_digits(limit), limit == 1 ? "fact" : "facts"));
}

// Where `part`, a view into the text `told` of telling number `telling`, lies in that text.
corrax::ToldAt told_at(std::uint32_t telling, std::string_view part, std::string_view told) {
  const auto begin = static_cast<std::uint32_t>(part.data() - told.data());
  return {telling, begin, begin + static_cast<std::uint32_t>(part.size())};
}

}  // namespace

KB IsaGen::gen_kb() {
  Holder& h = holder();
  corrax::Lexicon& lexicon = h.lexicons.emplace_back();
  return KB(h.parsers.emplace_back(lexicon));
}

KB::KB(CXParser& reader)
    : parser(reader),
      tparser(reader.lexicon),
      cparser(reader.lexicon),
      rules(reader.lexicon.empty_path()) {}

void KB::tell(std::string_view knowledge) {
  ++whereabouts_.telling;
  read_knowledge(knowledge);
  // every telling starts with empty queues: the loop leaves them so, their storage kept
  for (CXRule& rule : told_.rules) {
    whereabouts_.told = rule.body().told;
    queues_.rule_queue.push_back(Activation::from_rule(std::move(rule), std::nullopt));
    process_activations(queues_);
  }
  for (std::string_view fact : told_.facts) {
    whereabouts_.told = told_at(whereabouts_.telling, fact, knowledge);
    queues_.fact_queue.push_back(Activation::from_fact(fact, std::nullopt));
    process_activations(queues_);
  }
  whereabouts_.told = {};
}

void KB::read_knowledge(std::string_view knowledge) {
  const std::string_view text = corrax::trim_white_space(knowledge);
  if (auto error = corrax::KParser::parse(text, knowledge_tree_)) {
    corrax::fatal("Parsing problem! " + corrax::peg::to_string(*error));
  }
  told_.rules.clear();
  told_.facts.clear();
  for (Node child : first_sentence_node(knowledge_tree_).children()) {
    if (child.is<kgrammar::Grammar, kgrammar::rule>()) {
      told_.rules.push_back(
          build_rule(child, told_at(whereabouts_.telling, child.text(), knowledge)));
    } else if (child.is<kgrammar::Grammar, kgrammar::fact>()) {
      told_.facts.push_back(child.text());
    }
  }
}

CXRule KB::build_rule(Node rule, corrax::ToldAt told) {
  // The texts of the rule's facts and output, in text order, interned together.
  absl::InlinedVector<std::string_view, 4> texts;
  for (Node part : rule.children()) {
    for (Node piece : part.children()) {
      if (is_fact_text(piece)) texts.push_back(piece.text());
    }
  }
  parser.fact_cache.intern(std::span(texts));
  const std::string_view* next = texts.data();

  corrax::AntecedentList groups;
  corrax::Consequents consequents;
  std::optional<std::string_view> output;
  for (Node part : rule.children()) {
    if (part.is<kgrammar::Grammar, kgrammar::antecedents>()) {
      Antecedents group;
      group.fact = std::string_view();
      for (Node piece : part.children()) {
        if (piece.is<kgrammar::Grammar, kgrammar::fact>()) {
          group.fact = *next++;
        } else if (piece.is<kgrammar::Grammar, kgrammar::transforms>()) {
          group.transforms = parser.section_cache.intern(piece.text());
        } else if (piece.is<kgrammar::Grammar, kgrammar::conditions>()) {
          group.conditions = parser.section_cache.intern(piece.text());
        }
      }
      groups.push_back(group);
    } else if (part.is<kgrammar::Grammar, kgrammar::consequents>()) {
      for (Node piece : part.children()) {
        if (piece.is<kgrammar::Grammar, kgrammar::fact>()) {
          consequents.push_back(*next++);
        } else if (piece.is<kgrammar::Grammar, kgrammar::output>()) {
          output = *next++;
        }
      }
    }
  }
  if (groups.empty()) corrax::fatal("a rule without antecedents");
  return bodies.add(std::move(groups), std::move(consequents), output, told);
}

void KB::process_activations(Queues& queues) {
  // all waiting rules before any match, all matches before any fact, re-examined each time
  for (;;) {
    if (!queues.rule_queue.empty()) {
      corrax::RuleActivation& next = queues.rule_queue.front();
      whereabouts_.activation = Activation{&next};
      process_rule(next);
      queues.rule_queue.pop_front();
    } else if (!queues.match_queue.empty()) {
      // worked on in its slot: a match pushes to the match queue, which may move its items,
      // only once its rule has gone on to the rule queue, and is not read after that
      corrax::MatchActivation& next = queues.match_queue.front();
      whereabouts_.activation = Activation{&next};
      process_match(next, queues);
      queues.match_queue.pop_front();
    } else if (!queues.fact_queue.empty()) {
      corrax::FactActivation& next = queues.fact_queue.front();
      whereabouts_.activation = Activation{&next};
      process_fact(next, queues);
      queues.fact_queue.pop_front();
    } else {
      whereabouts_.activation.reset();
      return;
    }
  }
}

// The paths of a rule's current antecedent, read from its text with the bindings so far
// applied, made in `paths`.
void KB::read_antecedent(const CXRule& rule, std::optional<CXPaths>& paths) {
  parser.substitute_cached(*rule.antecedents().fact, rule.matched, paths);
}

void KB::process_rule(corrax::RuleActivation& activation) {
  CXRule& rule = activation.rule;
  spdlog::logger& log = kb_logger();
  if (log.should_log(spdlog::level::trace)) {
    log.trace("ADDING RULE {}", corrax::display_form(rule));
  }
  if (!activation.paths) read_antecedent(rule, activation.paths);
  rule.clear_fact();
  // antecedents are indexed with canonical variables, so that equal shapes share nodes
  rules.index_rule(std::move(*activation.paths), rule, parser);
}

void KB::process_fact(corrax::FactActivation& activation, Queues& queues) {
  // only consequents carry a matching, and their texts live in the fact cache; the paths are
  // read into the one list that is stored in the end
  corrax::Substituted read =
      activation.matching
          ? parser.substitute_cached(activation.fact, *activation.matching)
          : corrax::Substituted{parser.parse_fact(activation.fact), false, std::nullopt};
  CXPaths& paths = read.paths;
  // A fact is known when stored as written: one walk finds that and stores a new one. A fact
  // holding variables is also known when a query finds it; stored as written only, it would
  // never be found by its variables, which look at value positions only, and a rule that
  // derives it again would never stop.
  if (holds_variable(paths) && facts.ask_fact_bool(paths)) return;
  if (stored_facts() == max_facts_) {
    if (facts.has_walk(paths)) return;
    stop_at_fact_limit(max_facts_);
  }
  if (!facts.add_fact(paths)) return;
  // counted as soon as it is stored, so that a stop names every fact logged before it
  stored_facts_.store(stored_facts_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);

  // each hit becomes match activations as the climb finds it; the climb only reads the rule
  // set, and the activations wait in their queue
  rules.query_paths(paths,
                    [&queues](corrax::RuleRefs refs, std::span<const Matching::Entry> bindings) {
                      // each reference's rule is rebuilt with the match's bindings in it, into its
                      // activation's slot
                      for (auto ref = refs.begin(); ref != refs.end(); ++ref) {
                        queues.match_queue.emplace_back(ref.bound(bindings));
                      }
                    });
  spdlog::logger& log = kb_logger();
  if (log.should_log(spdlog::level::info)) {
    log.info("ADDING FACT: {}", read.text(activation.fact));
  }
  if (fact_record_) [[unlikely]] {
    record_fact(paths, read.text(activation.fact));
  }
}

void KB::record_fact(const CXPaths& paths, std::string_view text) {
  fact_record_->add(paths, text);
}

void KB::process_match(corrax::MatchActivation& activation, Queues& queues) {
  CXRule& rule = activation.rule;
  const Antecedents current = rule.antecedents();
  if (!current.transforms.empty()) {
    rule.matched = tparser.process_transforms(current.transforms, std::move(rule.matched));
  }
  if (!current.conditions.empty() && !cparser.check_conditions(current.conditions, rule.matched)) {
    return;
  }
  if (rule.more_antecedents().empty()) {
    fire(rule, queues);
  } else {
    next_antecedent(rule, queues);
  }
}

void KB::fire(const CXRule& rule, Queues& queues) {
  for (std::string_view consequent : rule.consequents()) {
    queues.fact_queue.emplace_back(consequent, rule, stored_facts() - 1);
  }
  const std::optional<std::string_view>& output = rule.output();
  if (!output) return;
  corrax::Substituted s = parser.substitute_cached(*output, rule.matched);
  fmt::print(stdout, "ADDING FACT: {}\n", s.text(*output));
}

void KB::next_antecedent(CXRule& rule, Queues& queues) {
  rule.take_next_antecedent();
  // the paths are read into the rule activation where it waits, as they are indexed in the
  // end; only the match queue is pushed to while they are asked for
  corrax::RuleActivation& waiting = queues.rule_queue.emplace_back(std::move(rule));
  read_antecedent(waiting.rule, waiting.paths);
  const bool unique_hit = facts.ask_fact(*waiting.paths, [&](const Matching& matching) {
    queues.match_queue.emplace_back(waiting.rule, matching);
  });
  if (unique_hit) queues.rule_queue.pop_back();
}

}  // namespace taxoprobe
