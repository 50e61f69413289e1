// The knowledge base of the taxonomy fact language: the record `KB` that the benchmark tells
// knowledge to, its factory `IsaGen`, and the inference loop over three activation queues.
// Telling parses a text with the knowledge grammar, queues its rules and then its facts one
// at a time, and runs the loop to exhaustion after each, so `tell` returns only when every
// consequence has been derived and stored. Rules never see facts stored before them through
// their first antecedent. The lexicon and the fact reader with its text caches live until
// the process ends; the KB owns only its fact set and rule set.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include "corrax/src/activation.h"
#include "corrax/src/condition.h"
#include "corrax/src/facttree.h"
#include "corrax/src/kbase.h"
#include "corrax/src/ruletree.h"
#include "corrax/src/transform.h"
#include "corrax/src/util/fifo.h"
#include "taxoprobe/src/cxparser.h"
#include "taxoprobe/src/storedfacts.h"

namespace taxoprobe {

// The activation queues of one telling, drained in this order, each of one kind.
struct Queues {
  corrax::Fifo<corrax::RuleActivation> rule_queue;
  corrax::Fifo<corrax::MatchActivation> match_queue;
  corrax::Fifo<corrax::FactActivation> fact_queue;
};

struct KB {
  // A knowledge base over the reader's lexicon: a transform engine, no facts, no rules.
  explicit KB(CXParser& reader);

  CXParser& parser;  // process-lifetime, not owned
  corrax::TParser tparser;
  corrax::CParser cparser;
  corrax::RuleBodies bodies;  // of every told rule; rules in the queues and the tree refer to them
  corrax::FactSet facts;
  corrax::RuleSet rules;

  // Tells `knowledge`: its rules first, then its facts, each in text order, each followed by
  // the loop until nothing more follows. Stops with "Parsing problem! " and the parse error
  // when the knowledge grammar rejects the trimmed text; then nothing of it is told.
  void tell(std::string_view knowledge);

  // Runs activations until all three queues are empty, in place.
  void process_activations(Queues& queues);

  // The facts stored so far. A signal handler may call it.
  std::uint64_t stored_facts() const { return stored_facts_.load(std::memory_order_relaxed); }

  // A budget against knowledge that derives without end: once `limit` facts are stored, a
  // telling that would store one more stops the process with "fact limit reached: more than
  // LIMIT facts would be stored" (LIMIT with its digits grouped by three). No limit unless set.
  void set_max_facts(std::uint64_t limit) { max_facts_ = limit; }

  // Where the knowledge base is in its work, for messages that say where a stop happened.
  struct Whereabouts {
    std::uint32_t telling = 0;  // tellings begun so far: the current one while telling
    corrax::ToldAt told;        // the told rule or fact whose consequences are being derived
    std::optional<corrax::Activation> activation;  // being processed; none outside the loop
  };
  const Whereabouts& whereabouts() const { return whereabouts_; }

  // From now on, keeps the record of the facts stored (their order, texts and shapes).
  void keep_fact_record() { fact_record_ = std::make_unique<StoredFacts>(parser.lexicon); }
  // The record, or nullptr when it is not kept.
  const StoredFacts* fact_record() const { return fact_record_.get(); }

 private:
  // Parses `knowledge` into told_: its rules, built and interned, and its facts.
  void read_knowledge(std::string_view knowledge);
  corrax::CXRule build_rule(corrax::peg::Node rule, corrax::ToldAt told);
  void read_antecedent(const corrax::CXRule& rule, std::optional<corrax::CXPaths>& paths);

  // Each consumes its activation. Rule and fact activations are processed where they wait in
  // their queues, which their processing does not push to.
  void process_rule(corrax::RuleActivation& activation);
  void process_fact(corrax::FactActivation& activation, Queues& queues);
  // Consumes the activation's rule.
  void process_match(corrax::MatchActivation& activation, Queues& queues);
  void fire(const corrax::CXRule& rule, Queues& queues);
  // Consumes the rule.
  void next_antecedent(corrax::CXRule& rule, Queues& queues);
  // Out of line: only taxoprobe-tell keeps the record, the benchmark passes it by.
  [[gnu::noinline, gnu::cold]] void record_fact(const corrax::CXPaths& paths,
                                                std::string_view text);

  corrax::peg::Tree knowledge_tree_;  // reused by every telling
  corrax::ParseResult told_;          // of the telling under way; keeps its storage
  Queues queues_;                     // of the telling under way; empty between tellings
  // a lock-free atomic, so that reading it from a signal handler is defined; only this
  // knowledge base writes it, with plain loads and stores
  std::atomic<std::uint64_t> stored_facts_ = 0;
  std::uint64_t max_facts_ = std::numeric_limits<std::uint64_t>::max();
  Whereabouts whereabouts_;
  std::unique_ptr<StoredFacts> fact_record_;
};

// Makes knowledge bases of the taxonomy language.
struct IsaGen {
  using KB = taxoprobe::KB;

  // A new, empty knowledge base over a new lexicon and fact reader.
  static KB gen_kb();
};

static_assert(corrax::KBGen<IsaGen>);

}  // namespace taxoprobe
