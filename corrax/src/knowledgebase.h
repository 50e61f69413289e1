// The knowledge base over a fact language: the record that knowledge is told to, and the
// inference loop over three activation queues. Telling parses a text with the knowledge
// grammar, queues its rules and then its facts one at a time, and runs the loop to exhaustion
// after each, so `tell` returns only when every consequence has been derived and stored.
// Rules never see facts stored before them through their first antecedent.
//
// The language comes in as its fact reader `Parser`: a `Reader` of the language's facts with
// two text caches, `fact_cache` (texts of antecedent facts, consequents and outputs) and
// `section_cache` (texts of conditions and transforms sections). The knowledge base owns its
// lexicon, reader, caches, fact set and rule set, and frees them all when it is destroyed;
// nothing is shared with another knowledge base, so two of them may be used on two threads at
// once. One knowledge base is used by one thread at a time.
//
// A failing telling (malformed knowledge, a fact that does not read, a failing condition or
// transform, the fact budget) throws `Failure`. What it stored until then stays stored, each
// fact whole, in the fact set and the record; the rules it indexed stay indexed; the work it
// had queued is dropped. `whereabouts()` says where it failed until the next telling begins.
// `request_stop()` makes the telling under way fail the same way, with "interrupted".
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "corrax/src/activation.h"
#include "corrax/src/condition.h"
#include "corrax/src/derivations.h"
#include "corrax/src/facttree.h"
#include "corrax/src/lexicon.h"
#include "corrax/src/peg.h"
#include "corrax/src/ruletree.h"
#include "corrax/src/storedfacts.h"
#include "corrax/src/transform.h"
#include "corrax/src/util/fifo.h"

namespace corrax {

// Which sentences of a text a telling tells. A text too large to hold is told in pieces as one
// telling would tell it whole: the rules of every piece in order, then the facts of every piece.
enum class TellWhat { everything, rules, facts };

struct Substituted;

// The activation queues of one telling, drained in this order, each of one kind.
struct Queues {
  Fifo<RuleActivation> rule_queue;
  Fifo<MatchActivation> match_queue;
  Fifo<FactActivation> fact_queue;
};

// What a knowledge base tells its owner while it works; each is called only when set, and
// its argument is built only then. A callback that throws ends the telling as a failure does,
// its exception passed on unchanged.
struct KnowledgeEvents {
  std::function<void(std::string_view fact)> on_fact;    // each new fact, once stored
  std::function<void(const CXRule& rule)> on_rule;       // each rule, as it is indexed
  std::function<void(std::string_view fact)> on_output;  // each firing of an output section
  // each told rule whose first antecedent `facts` stored facts match: facts stored before a
  // rule never set it off
  std::function<void(const RuleBody& rule, std::size_t facts)> on_rule_after_facts;
};

template <class Parser>
struct KnowledgeBase {
  // An empty knowledge base over a lexicon and fact reader of its own.
  // Made where it lives: it never moves, as its records refer to each other.
  KnowledgeBase();
  KnowledgeBase(const KnowledgeBase&) = delete;
  KnowledgeBase& operator=(const KnowledgeBase&) = delete;

  Lexicon lexicon;
  Parser parser;  // over `lexicon`
  TParser tparser;
  CParser cparser;
  RuleBodies bodies;  // of every told rule; rules in the queues and the tree refer to them
  FactSet facts;
  RuleSet rules;

  // Tells `knowledge`: its rules first, then its facts, each in text order, each followed by
  // the loop until nothing more follows; only its rules, or only its facts, when `what` says
  // so. Fails with "Parsing problem! " and the parse error when the knowledge grammar rejects
  // the trimmed text; then nothing of it is told.
  void tell(std::string_view knowledge, TellWhat what = TellWhat::everything);

  // Runs activations until all three queues are empty, in place.
  void process_activations(Queues& queues);

  // The facts stored so far. A signal handler may call it.
  std::uint64_t stored_facts() const { return stored_facts_.load(std::memory_order_relaxed); }

  // A budget against knowledge that derives without end: once `limit` facts are stored, a
  // telling that would store one more fails with "fact limit reached: more than LIMIT facts
  // would be stored" (LIMIT with its digits grouped by three). No limit unless set.
  void set_max_facts(std::uint64_t limit) { max_facts_ = limit; }

  // A budget of work: a telling that would take more than `limit` steps fails with "step
  // limit reached: more than LIMIT steps in one telling". A step is the work of one
  // activation (a fact read and stored, a match worked on, a rule indexed); with a budget
  // set, it weighs one more for each binding the activation carries, up to 16. No limit
  // unless set.
  void set_max_steps(std::uint64_t limit) {
    max_steps_ = limit;
    arm_budgets();
  }
  // A budget of memory: a step that finds more than `limit` bytes in use
  // (corrax/src/util/memory.h; looked at after every step near the limit, less often far
  // from it) fails with "memory limit reached: more than SIZE in use", and
  // a string transform whose text would take a sixteenth of the limit fails at once, before
  // the text is made. No limit unless set.
  void set_max_memory(std::size_t limit) {
    max_memory_ = limit;
    arm_budgets();
    tparser.tsparser.set_max_length(limit / 16);
  }
  // Asks the telling under way to fail with "interrupted" (ErrorKind::interrupted) before its
  // next fact activation; a request made while no telling is under way is dropped when the next
  // one begins. Safe to call from a signal handler or another thread.
  void request_stop() noexcept { stop_requested_.store(true, std::memory_order_relaxed); }

  // The callbacks of `events` from now on.
  void set_events(KnowledgeEvents events) { events_ = std::move(events); }

  // Where the knowledge base is in its work, for messages that say where a failure happened.
  struct Whereabouts {
    std::uint32_t telling = 0;  // tellings begun so far: the current one while telling
    ToldAt told;                // the told rule or fact whose consequences are being derived
    std::optional<Activation> activation;  // being processed; none outside the loop
    std::uint64_t stored_before = 0;       // facts stored when the telling began
  };
  const Whereabouts& whereabouts() const { return whereabouts_; }

  // From now on, keeps the record of the facts stored (their order and texts), which
  // questions are answered from.
  void keep_fact_record() { fact_record_ = std::make_unique<StoredFacts>(); }
  // The record, or nullptr when it is not kept.
  const StoredFacts* fact_record() const { return fact_record_.get(); }

  // From now on, keeps how each stored fact came to be stored, and up to `others` more
  // arrivals of each fact that was dropped as known (derivations.h). Off unless asked for.
  // REQUIRES: the fact record is kept; no fact stored yet.
  void keep_derivations(std::uint32_t others) {
    derivations_ = std::make_unique<Derivations>(others);
  }
  // The record of derivations, or nullptr when it is not kept.
  const Derivations* derivations() const { return derivations_.get(); }

  // Calls `answer(text)` for each stored fact that unifies with the fact `pattern`
  // (kbdetail::unifies), in the order the facts were stored, each once, as its "ADDING FACT"
  // record shows it. Fails with "fact pairset" when the pattern is not a fact. REQUIRES: the
  // record is kept.
  void ask(std::string_view pattern, const std::function<void(std::string_view)>& answer);
  // Calls `answer(text)` for every stored fact, in store order. REQUIRES: the record is kept.
  void list(const std::function<void(std::string_view)>& answer);

 private:
  // Parses `knowledge` into told_: its rules, built and interned, and its facts, those that
  // `what` asks for.
  void read_knowledge(std::string_view knowledge, TellWhat what);
  CXRule build_rule(peg::Node rule, ToldAt told);
  void read_antecedent(const CXRule& rule, std::optional<CXPaths>& paths);

  // Each consumes its activation. Rule and fact activations are processed where they wait in
  // their queues, which their processing does not push to. Each is inlined into the loop,
  // its one caller, whatever else the loop holds.
  [[gnu::always_inline]] inline void process_rule(RuleActivation& activation);
  [[gnu::always_inline]] inline void process_fact(FactActivation& activation, Queues& queues);
  // Consumes the activation's rule.
  [[gnu::always_inline]] inline void process_match(MatchActivation& activation, Queues& queues);
  void fire(const CXRule& rule, Queues& queues);
  // Consumes the rule.
  void next_antecedent(CXRule& rule, Queues& queues);
  // Makes `activation` the one being worked on, one step more. The budgets are checked when
  // the steps pass next_check_, so that a knowledge base without them pays one compare.
  void begin(Activation activation) {
    whereabouts_.activation = activation;
    if (++steps_ > next_check_) [[unlikely]] {
      check_budgets();
    }
  }
  // Fails when a budget is spent; else sets the step after which to check again.
  [[gnu::cold]] void check_budgets();
  // Sets when the budgets are looked at next: at the first step when one is set (every step is
  // weighed), never when none is.
  void arm_budgets() {
    const bool budgeted =
        max_memory_ != 0 || max_steps_ != std::numeric_limits<std::uint64_t>::max();
    next_check_ = budgeted ? 0 : max_steps_;
  }
  // Tells on_rule_after_facts how many stored facts match `first`, the told rule's first
  // antecedent, when there are any.
  [[gnu::noinline, gnu::cold]] void count_facts_before(const CXRule& rule, const CXPaths& first);
  // Records the fact just stored, read as `read` from `unsubstituted`, when the record is
  // kept, and tells on_fact: its text made once for both. Out of line: only programs that
  // answer questions or log facts need it.
  [[gnu::noinline]] void announce_fact(const Substituted& read, std::string_view unsubstituted);
  // Records how the fact of `activation`, just processed, came: stored new when more than
  // `before` facts are stored now, else dropped as known. Out of line, as announce_fact.
  [[gnu::noinline, gnu::cold]] void record_arrival(const FactActivation& activation,
                                                   std::uint64_t before);
  // The rule's bindings with the transforms of its current antecedent applied, consumed;
  // while derivations are kept, with what they replaced kept under shadow keys.
  [[gnu::noinline]] Matching apply_transforms(std::string_view transforms, CXRule& rule);
  // Moves the line and column of told facts on to byte `offset` of the text under way.
  [[gnu::noinline, gnu::cold]] void place_told(std::uint32_t offset);
  // The numbers of the stored facts that answer `question`, appended to `numbers`.
  void add_answers(const CXPaths& question, std::vector<std::size_t>& numbers);
  // The paths of the stored fact that answers `question` with `matching`, up to its blanks.
  CXPaths answer_of(const CXPaths& question, const Matching& matching);
  // Calls `answer` with the texts of the facts `numbers`, in store order, each once.
  void answer_in_order(std::vector<std::size_t> numbers,
                       const std::function<void(std::string_view)>& answer) const;

  peg::Tree knowledge_tree_;  // reused by every telling
  ParseResult told_;          // of the telling under way; keeps its storage
  Queues queues_;             // of the telling under way; emptied when the next one begins
  // a lock-free atomic, so that reading it from a signal handler is defined; only this
  // knowledge base writes it, with plain loads and stores
  std::atomic<std::uint64_t> stored_facts_ = 0;
  std::uint64_t max_facts_ = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t steps_ = 0;  // steps taken in the telling under way
  // the step after which the budgets are checked
  std::uint64_t next_check_ = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t max_steps_ = std::numeric_limits<std::uint64_t>::max();
  std::size_t max_memory_ = 0;           // none
  std::uint64_t next_memory_check_ = 0;  // the step from which the memory in use is looked at
  // set by request_stop(), read once per fact activation; lock-free, so a signal handler may set it
  std::atomic<bool> stop_requested_ = false;
  static_assert(std::atomic<bool>::is_always_lock_free);
  KnowledgeEvents events_;
  Whereabouts whereabouts_;
  std::unique_ptr<StoredFacts> fact_record_;
  std::string fact_text_;  // the text of the fact announced last
  std::unique_ptr<Derivations> derivations_;
  // where the told facts stand in the text under way, while derivations are kept
  peg::LineCounter told_places_;
  peg::LineColumn told_place_{1, 1};
};

}  // namespace corrax
