// The knowledge base's members, for the one source that instantiates it for a fact language:
// `template struct corrax::KnowledgeBase<Parser>;` there, and `extern template` where it is
// declared for that language.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "corrax/src/knowledgebase.h"
#include "corrax/src/kparser.h"
#include "corrax/src/reader.h"
#include "corrax/src/util/failure.h"
#include "corrax/src/util/unicode.h"

namespace corrax {
namespace kbdetail {

// The first node of a parse that is not white space only: the teller walks it. A text that
// begins with a comment yields a WHITESPACE node before `rknowledge`; it is passed over so
// that such a text is told like any other.
peg::Node first_sentence_node(const peg::Tree& tree);

// True for the pieces of a rule whose texts the fact cache keeps: facts and the output.
bool is_fact_text(peg::Node piece);

[[noreturn]] void fail_at_fact_limit(std::uint64_t limit);
[[noreturn]] void fail_at_step_limit(std::uint64_t limit);
// Fails when more than `limit` bytes are in use; else returns how many steps may pass before
// the next look.
std::uint64_t check_memory(std::size_t limit);
[[noreturn, gnu::cold]] void fail_interrupted();

// Where `part`, a view into the text `told` of telling number `telling`, lies in that text.
ToldAt told_at(std::uint32_t telling, std::string_view part, std::string_view told);

// True when the facts `pattern` and `fact` unify: their non-empty paths pair up position by
// position, each pair equal or with a variable on either side, and one assignment of values
// to the variables of both makes them equal; the two facts' variables are apart, so <X> of
// the pattern and <X> of the fact are two variables. A variable that stands for a whole
// sub-tree (a non-leaf var-range position, which the taxonomy language has not) is not
// paired with the sub-tree, and such facts do not unify.
bool unifies(const CXPaths& pattern, const CXPaths& fact);

}  // namespace kbdetail

template <class Parser>
KnowledgeBase<Parser>::KnowledgeBase()
    : parser(lexicon), tparser(lexicon), cparser(lexicon), rules(lexicon.empty_path()) {}

template <class Parser>
void KnowledgeBase<Parser>::tell(std::string_view knowledge, TellWhat what) {
  ++whereabouts_.telling;
  whereabouts_.told = {};
  whereabouts_.activation.reset();
  whereabouts_.stored_before = stored_facts();
  // the memory in use is the process's: the next look is as far off as it was, counted from
  // this telling's first step
  next_memory_check_ -= std::min(next_memory_check_, steps_);
  steps_ = 0;
  arm_budgets();
  stop_requested_.store(false, std::memory_order_relaxed);
  // the loop empties the queues, keeping their storage; a failure leaves work in them
  queues_.rule_queue.clear();
  queues_.match_queue.clear();
  queues_.fact_queue.clear();
  read_knowledge(knowledge, what);
  if (derivations_) [[unlikely]] {
    told_places_ = peg::LineCounter(knowledge);
  }
  for (CXRule& rule : told_.rules) {
    whereabouts_.told = rule.body().told;
    queues_.rule_queue.push_back(Activation::from_rule(std::move(rule), std::nullopt));
    process_activations(queues_);
  }
  for (std::string_view fact : told_.facts) {
    whereabouts_.told = kbdetail::told_at(whereabouts_.telling, fact, knowledge);
    if (derivations_) [[unlikely]] {
      place_told(whereabouts_.told.begin);
    }
    queues_.fact_queue.push_back(Activation::from_fact(fact, std::nullopt));
    process_activations(queues_);
  }
  whereabouts_.told = {};
}

template <class Parser>
void KnowledgeBase<Parser>::read_knowledge(std::string_view knowledge, TellWhat what) {
  const std::string_view text = trim_white_space(knowledge);
  if (auto error = KParser::parse(text, knowledge_tree_)) {
    fail("Parsing problem! " + peg::to_string(*error), ErrorKind::knowledge_grammar);
  }
  told_.rules.clear();
  told_.facts.clear();
  for (peg::Node child : kbdetail::first_sentence_node(knowledge_tree_).children()) {
    // a rule left out is not built: building it keeps its body for good
    if (child.is<kgrammar::Grammar, kgrammar::rule>()) {
      if (what == TellWhat::facts) continue;
      told_.rules.push_back(
          build_rule(child, kbdetail::told_at(whereabouts_.telling, child.text(), knowledge)));
    } else if (child.is<kgrammar::Grammar, kgrammar::fact>() && what != TellWhat::rules) {
      told_.facts.push_back(child.text());
    }
  }
}

template <class Parser>
CXRule KnowledgeBase<Parser>::build_rule(peg::Node rule, ToldAt told) {
  // The texts of the rule's facts and output, in text order, interned together.
  absl::InlinedVector<std::string_view, 4> texts;
  for (peg::Node part : rule.children()) {
    for (peg::Node piece : part.children()) {
      if (kbdetail::is_fact_text(piece)) texts.push_back(piece.text());
    }
  }
  absl::InlinedVector<CachedText, 4> kept(texts.size());
  parser.fact_cache.intern(texts, std::span(kept));
  const CachedText* next = kept.data();

  AntecedentList groups;
  Consequents consequents;
  std::optional<std::string_view> output;
  for (peg::Node part : rule.children()) {
    if (part.is<kgrammar::Grammar, kgrammar::antecedents>()) {
      Antecedents group;
      group.fact = std::string_view();
      for (peg::Node piece : part.children()) {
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
      for (peg::Node piece : part.children()) {
        if (piece.is<kgrammar::Grammar, kgrammar::fact>()) {
          consequents.push_back(*next++);
        } else if (piece.is<kgrammar::Grammar, kgrammar::output>()) {
          output = *next++;
        }
      }
    }
  }
  if (groups.empty()) fail("a rule without antecedents");
  return bodies.add(std::move(groups), std::move(consequents), output, told);
}

template <class Parser>
void KnowledgeBase<Parser>::process_activations(Queues& queues) {
  // all waiting rules before any match, all matches before any fact, re-examined each time
  for (;;) {
    if (!queues.rule_queue.empty()) {
      RuleActivation& next = queues.rule_queue.front();
      begin(Activation{&next});
      process_rule(next);
      queues.rule_queue.pop_front();
    } else if (!queues.match_queue.empty()) {
      MatchActivation& next = queues.match_queue.front();
      begin(Activation{&next});
      process_match(next, queues);
      queues.match_queue.pop_front();
    } else if (!queues.fact_queue.empty()) {
      // asked for between facts: work that never ends stores facts without end, and the
      // rules and matches between two facts are bounded by the facts stored
      if (stop_requested_.load(std::memory_order_relaxed)) [[unlikely]] {
        kbdetail::fail_interrupted();
      }
      FactActivation& next = queues.fact_queue.front();
      begin(Activation{&next});
      // the record of derivations looks on from here, so that the loop's steps stay as they
      // are without it
      const std::uint64_t before = stored_facts();
      process_fact(next, queues);
      if (derivations_) [[unlikely]] {
        record_arrival(next, before);
      }
      queues.fact_queue.pop_front();
    } else {
      whereabouts_.activation.reset();
      return;
    }
  }
}

// The paths of a rule's current antecedent, read from its text with the bindings so far
// applied, made in `paths`.
template <class Parser>
void KnowledgeBase<Parser>::read_antecedent(const CXRule& rule, std::optional<CXPaths>& paths) {
  // a rule's texts are its knowledge base's fact cache's
  parser.substitute_cached(CachedText::kept(*rule.antecedents().fact), rule.matched, paths);
}

template <class Parser>
void KnowledgeBase<Parser>::process_rule(RuleActivation& activation) {
  CXRule& rule = activation.rule;
  if (events_.on_rule) events_.on_rule(rule);
  if (!activation.paths) {
    read_antecedent(rule, activation.paths);
    if (events_.on_rule_after_facts) [[unlikely]] {
      count_facts_before(rule, *activation.paths);
    }
  }
  rule.clear_fact();
  // antecedents are indexed with canonical variables, so that equal shapes share nodes
  rules.index_rule(std::move(*activation.paths), rule, parser);
}

template <class Parser>
void KnowledgeBase<Parser>::count_facts_before(const CXRule& rule, const CXPaths& first) {
  std::size_t matching = 0;
  facts.ask_fact(first, [&matching](const Matching&) { ++matching; });
  if (matching != 0) events_.on_rule_after_facts(rule.body(), matching);
}

template <class Parser>
void KnowledgeBase<Parser>::process_fact(FactActivation& activation, Queues& queues) {
  // only consequents carry a matching, and their texts live in the fact cache; the paths are
  // read into the one list that is stored in the end
  Substituted read =
      activation.matching
          ? parser.substitute_cached(CachedText::kept(activation.fact), *activation.matching)
          : Substituted{parser.parse_fact(activation.fact), false, std::nullopt};
  CXPaths& paths = read.paths;
  // A fact is known when stored as written: one walk finds that and stores a new one. A fact
  // holding variables is also known when a query finds it; stored as written only, it would
  // never be found by its variables, which look at value positions only, and a rule that
  // derives it again would never stop.
  if (holds_variable(paths) && facts.ask_fact_bool(paths)) return;
  if (stored_facts() == max_facts_) {
    if (facts.has_walk(paths)) return;
    kbdetail::fail_at_fact_limit(max_facts_);
  }
  if (!facts.add_fact(paths)) return;
  // counted as soon as it is stored, so that a stop names every fact logged before it
  stored_facts_.store(stored_facts_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);

  // each hit becomes match activations as the climb finds it; the climb only reads the rule
  // set, and the activations wait in their queue
  rules.query_paths(paths, [&queues](RuleRefs refs, std::span<const Matching::Entry> bindings) {
    // each reference's rule is rebuilt with the match's bindings in it, into its
    // activation's slot
    for (auto ref = refs.begin(); ref != refs.end(); ++ref) {
      queues.match_queue.emplace_back(ref.bound(bindings));
    }
  });
  if (fact_record_ || events_.on_fact) announce_fact(read, activation.fact);
}

template <class Parser>
void KnowledgeBase<Parser>::announce_fact(const Substituted& read, std::string_view unsubstituted) {
  const std::string_view text = read.text(unsubstituted, fact_text_);
  // recorded before it is announced, so that a callback that throws leaves it askable
  if (fact_record_) fact_record_->add(read.paths, text);
  if (events_.on_fact) events_.on_fact(text);
}

template <class Parser>
void KnowledgeBase<Parser>::record_arrival(const FactActivation& activation, std::uint64_t before) {
  Origin origin;
  if (activation.fired_by == nullptr) {
    origin.telling = whereabouts_.told.telling;
    origin.line = static_cast<std::uint32_t>(told_place_.line);
    origin.column = static_cast<std::uint32_t>(told_place_.column);
  } else {
    origin.rule = activation.fired_by;
    if (activation.matching) origin.bindings = *activation.matching;
  }
  if (stored_facts() != before) {
    // a fact whose announcement threw was stored without its origin: it stays unknown
    while (derivations_->size() + 1 < fact_record_->size()) derivations_->add(Origin{});
    derivations_->add(std::move(origin));
    return;
  }
  // dropped as known: read again to find which fact it is. A fact with variables may be
  // known as another with other variables, which is not counted.
  const CXPaths paths =
      activation.matching
          ? parser.substitute_cached(CachedText::kept(activation.fact), *activation.matching).paths
          : parser.parse_fact(activation.fact);
  if (const std::optional<std::size_t> number = fact_record_->number_of(paths)) {
    if (*number < derivations_->size()) derivations_->add_again(*number, std::move(origin));
  }
}

template <class Parser>
Matching KnowledgeBase<Parser>::apply_transforms(std::string_view transforms, CXRule& rule) {
  if (!derivations_) return tparser.process_transforms(transforms, std::move(rule.matched));
  // what the transforms replace is kept, so that each antecedent's bindings can be told
  const Matching before = rule.matched;
  Matching after = tparser.process_transforms(transforms, std::move(rule.matched));
  const std::size_t current = rule.body().antecedents.size() - rule.more_antecedents().size() - 1;
  keep_replaced(lexicon, before, current, after);
  return after;
}

template <class Parser>
void KnowledgeBase<Parser>::place_told(std::uint32_t offset) {
  // told facts come in text order: the place moves on from the last one
  told_place_ = told_places_.at(offset);
}

template <class Parser>
void KnowledgeBase<Parser>::process_match(MatchActivation& activation, Queues& queues) {
  CXRule& rule = activation.rule;
  const Antecedents current = rule.antecedents();
  if (!current.transforms.empty()) {
    rule.matched = failing_as(ErrorKind::transform,
                              [&] { return apply_transforms(current.transforms, rule); });
  }
  if (!current.conditions.empty() && !failing_as(ErrorKind::condition, [&] {
        return cparser.check_conditions(current.conditions, rule.matched);
      })) {
    return;
  }
  if (rule.more_antecedents().empty()) {
    fire(rule, queues);
  } else {
    next_antecedent(rule, queues);
  }
}

template <class Parser>
void KnowledgeBase<Parser>::fire(const CXRule& rule, Queues& queues) {
  for (std::string_view consequent : rule.consequents()) {
    queues.fact_queue.emplace_back(consequent, rule, stored_facts() - 1);
  }
  const std::optional<std::string_view>& output = rule.output();
  if (!output) return;
  if (!events_.on_output) return;
  const Substituted s = parser.substitute_cached(CachedText::kept(*output), rule.matched);
  events_.on_output(s.text(*output));
}

template <class Parser>
void KnowledgeBase<Parser>::next_antecedent(CXRule& rule, Queues& queues) {
  rule.take_next_antecedent();
  // the paths are read into the rule activation where it waits, as they are indexed in the
  // end
  RuleActivation& waiting = queues.rule_queue.emplace_back(std::move(rule));
  read_antecedent(waiting.rule, waiting.paths);
  const bool unique_hit = facts.ask_fact(*waiting.paths, [&](const Matching& matching) {
    queues.match_queue.emplace_back(waiting.rule, matching);
  });
  if (unique_hit) queues.rule_queue.pop_back();
}

template <class Parser>
void KnowledgeBase<Parser>::check_budgets() {
  // a step weighs one more for each binding the activation carries, up to a cap: matching
  // and copying them is its work, but a long rule shares its bindings with the rule it
  // extends rather than copying them
  static constexpr std::size_t heaviest = 16;
  std::visit(
      [this](const auto* a) {
        using T = std::decay_t<decltype(*a)>;
        if constexpr (std::is_same_v<T, FactActivation>) {
          if (a->matching) steps_ += std::min(a->matching->size(), heaviest);
        } else {
          steps_ += std::min(a->rule.matched.size(), heaviest);
        }
      },
      whereabouts_.activation->kind);
  if (steps_ > max_steps_) kbdetail::fail_at_step_limit(max_steps_);
  if (max_memory_ != 0 && steps_ >= next_memory_check_) {
    next_memory_check_ = steps_ + kbdetail::check_memory(max_memory_);
  }
  // every step is weighed, so the budgets are looked at after each one
  next_check_ = steps_;
}

template <class Parser>
void KnowledgeBase<Parser>::add_answers(const CXPaths& question,
                                        std::vector<std::size_t>& numbers) {
  for (const Matching& matching : facts.ask_fact(question).matchings) {
    // the question with the answer's bindings is the stored fact, up to its blanks
    if (const std::optional<std::size_t> number =
            fact_record_->number_of(answer_of(question, matching))) {
      numbers.push_back(*number);
    }
  }
}

template <class Parser>
CXPaths KnowledgeBase<Parser>::answer_of(const CXPaths& question, const Matching& matching) {
  try {
    return parser.substitute_fact(question, matching).paths;
  } catch (const Failure&) {
    // a question whose words touch ("<X>IS1<Y>") is rebuilt with its values run together,
    // which does not read; its paths take the values in place, at the cost of hashing them
    return substitute_paths_owning(question, matching);
  }
}

template <class Parser>
void KnowledgeBase<Parser>::answer_in_order(
    std::vector<std::size_t> numbers, const std::function<void(std::string_view)>& answer) const {
  // a few answers are sorted; many, a fair part of the record, are marked one bit a fact and
  // read in order, which costs the record's size over 64 rather than a sort of the answers
  const std::size_t recorded = fact_record_->size();
  if (numbers.size() < recorded / 64) {
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    for (const std::size_t number : numbers) answer(fact_record_->text(number));
    return;
  }
  std::vector<std::uint64_t> marked((recorded + 63) / 64);
  for (const std::size_t number : numbers) marked[number / 64] |= std::uint64_t{1} << number % 64;
  for (std::size_t word = 0; word < marked.size(); ++word) {
    for (std::uint64_t bits = marked[word]; bits != 0; bits &= bits - 1) {
      answer(fact_record_->text(word * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
    }
  }
}

template <class Parser>
void KnowledgeBase<Parser>::ask(std::string_view pattern,
                                const std::function<void(std::string_view)>& answer) {
  std::vector<std::size_t> numbers;
  const CXPaths question = parser.parse_fact(trim_white_space(pattern));
  add_answers(question, numbers);
  // the fact set's query binds the question's variables to the values stored, never to a
  // stored variable, nor does it let a stored variable match what the question holds there:
  // the stored facts that hold variables answer when they unify with the question
  for (const std::size_t number : fact_record_->with_variables()) {
    if (kbdetail::unifies(question, parser.parse_fact(fact_record_->text(number)))) {
      numbers.push_back(number);
    }
  }
  answer_in_order(std::move(numbers), answer);
}

template <class Parser>
void KnowledgeBase<Parser>::list(const std::function<void(std::string_view)>& answer) {
  // until the fact set drops a fact, it holds every recorded fact, and each was recorded once:
  // the record is the list
  const bool dropped = facts.may_have_dropped();
  for (std::size_t number = 0; number < fact_record_->size(); ++number) {
    const std::string_view text = fact_record_->text(number);
    if (!dropped || fact_record_->is_listed(number, parser.parse_fact(text), facts)) answer(text);
  }
}

}  // namespace corrax
