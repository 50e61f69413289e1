// corrax: a forward-chaining inference engine, as a library. An `Engine` keeps a knowledge
// base of facts and rules written in the knowledge language over the taxonomy fact language
// (subject, relation, object: `dog IS1 mammal`); whenever knowledge is told, it matches new
// facts against the rules that wait for them, fires every rule whose antecedents all match,
// and stores each consequence, until nothing new follows. Questions ask which stored facts
// match a pattern.
//
//   corrax::Engine engine;
//   engine.tell("<X> IS1 <Y> -> <Y> IS1 <Z> -> <X> IS1 <Z> ◊", "rules.kb");
//   engine.tell("dog IS1 mammal ◊ mammal IS1 animal ◊", "facts.kb");
//   for (const corrax::Fact& fact : engine.ask("dog IS1 <What>")) std::cout << fact.text << '\n';
//
// Errors are exceptions of type `corrax::Error`. A telling fails deep inside the inference
// loop (a condition on a word that is not a number, a transform whose result does not read
// as a fact), where returning a value would burden every step for a case that ends the
// telling anyway; an exception costs nothing until it is thrown, and carries everything a
// caller needs to show it. Running out of memory is `std::bad_alloc`, passed on unchanged.
// Nothing here ends the process or writes to a stream.
//
// Threads: an engine is used by one thread at a time, but for `interrupt`, which any thread
// may call. Engines share nothing, so engines on different threads run at once, each giving
// the results it gives alone.
//
// This header uses the standard library only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// What a shared build of the library exports.
#if defined(__GNUC__)
#define CORRAX_API __attribute__((visibility("default")))
#else
#define CORRAX_API
#endif

namespace corrax {

// The library's version, as "MAJOR.MINOR.PATCH".
CORRAX_API std::string_view version();

// A place in told knowledge: the source as the caller named it, the line and column (from 1,
// the column counted in characters). Line 0 when there is no place.
struct Place {
  std::string source;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

// A stored fact: its text as it was first stored (blanks as written, variables as they
// stand) and its three words.
struct Fact {
  std::string text;
  std::string subject;
  std::string relation;
  std::string object;

  friend bool operator==(const Fact&, const Fact&) = default;
};

// What failed.
enum class ErrorKind {
  knowledge_grammar,  // the text is not knowledge: "Parsing problem! " and the parse error
  fact,               // a fact, antecedent, consequent, output or pattern does not read
  condition,          // a conditions section does not parse or cannot be evaluated
  transform,          // a transforms section does not parse or cannot be evaluated
  nesting,            // input nested too deep, or too long, to parse
  fact_limit,         // the fact budget: more facts would be stored than allowed
  step_limit,         // the work budget: a telling would take more steps than allowed
  memory_limit,       // the memory budget: more memory is in use than allowed
  interrupted,        // Engine::interrupt() stopped the telling: "interrupted"
  internal,           // a broken invariant of the engine
};

// What was being told when a telling failed.
enum class Sentence {
  none,  // the text as a whole (a knowledge-grammar error)
  fact,  // a told fact
  rule,  // a rule, told or firing
};

class CORRAX_API Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, std::string message, Place place, Sentence sentence_kind,
        std::string sentence, std::optional<std::string> set_off_by, std::uint64_t stored);

  ErrorKind kind() const { return kind_; }
  // The engine's message, word for word what the programs print after the place.
  const std::string& message() const { return message_; }
  // Where the sentence that failed was told; for a knowledge-grammar error, where the
  // grammar failed. A firing rule is placed where the rule was told.
  const Place& place() const { return place_; }
  Sentence sentence_kind() const { return sentence_kind_; }
  // The fact or rule, with its terminator, as told; empty for Sentence::none.
  const std::string& sentence() const { return sentence_; }
  // For a rule that failed while it fired: the stored fact that set it off.
  const std::optional<std::string>& set_off_by() const { return set_off_by_; }
  // The facts the failed telling stored before it failed. They stay stored.
  std::uint64_t stored_facts() const { return stored_; }
  // what() is the whole report, as one text:
  //   rules.kb:3:1: in the rule "…", set off by the fact "…":
  //   MESSAGE

 private:
  ErrorKind kind_;
  std::string message_;
  Place place_;
  Sentence sentence_kind_;
  std::string sentence_;
  std::optional<std::string> set_off_by_;
  std::uint64_t stored_;
};

// One problem that `check` finds, as taxoprobe-tell --check prints it:
// "SOURCE:LINE:COL: SEVERITY: MESSAGE".
struct Diagnostic {
  enum class Severity { error, warning, help };
  Place place;
  Severity severity = Severity::error;
  std::string message;
};

// "error", "warning" or "help".
CORRAX_API std::string_view to_string(Diagnostic::Severity severity);
// The line a diagnostic is printed as, without its line feed:
// "SOURCE:LINE:COL: SEVERITY: MESSAGE".
CORRAX_API std::string to_string(const Diagnostic& diagnostic);

// A variable of a rule and the value it was bound to.
struct Binding {
  std::string variable;  // as the rule writes it: "<X>"
  std::string value;

  friend bool operator==(const Binding&, const Binding&) = default;
};

// How a stored fact came to be stored, down to told facts: the facts involved, each once, as
// nodes that refer to each other by their index. nodes[0] is the fact explained.
struct Derivation {
  // An antecedent of the rule that fired and the stored fact that matched it.
  struct Premise {
    std::string antecedent;         // the antecedent's fact, as the rule writes it
    std::vector<Binding> bindings;  // its variables, as it was matched
    std::size_t node = 0;           // the fact that matched it, in `nodes`
  };
  // One way a fact came: told, or derived by a rule.
  struct Way {
    bool told = false;
    Place place;                    // told: where the fact was told; else where the rule was
    std::string rule;               // the rule as told, with its terminator; empty when told
    std::vector<Binding> bindings;  // every variable when the rule fired, transforms' too
    std::vector<Premise> premises;  // one for each antecedent, in the rule's order
  };
  struct Node {
    std::string fact;  // as it was first stored
    Way way;           // how it was first stored
    // How many more times it came, derived again or told again, and was dropped as known.
    std::uint64_t again = 0;
    // The first of those, as many as Options::other_derivations keeps, in the order they came.
    std::vector<Way> others;
  };
  std::vector<Node> nodes;
};

// Why a fact is not stored: each told rule whose consequents could give it, and how far it
// got towards that.
struct Absence {
  enum class Stop {
    antecedent,  // no stored fact matches `pattern`, antecedent `antecedent` (from 0) so bound
    condition,   // the conditions `pattern` of antecedent `antecedent` were false
    failure,     // a transform or condition failed with the error `pattern`
    consequent,  // every antecedent matched, but the consequent came out as `pattern`
    told_after,  // every antecedent matches stored facts, and the one that matches the first,
                 // `pattern`, was stored before the rule was told: the rule was never set off
    unfired,     // every antecedent matches facts stored after the rule, yet it did not fire
                 // (a telling that failed, or the fact limit, dropped the work)
    searched,    // gave up after trying `antecedent` partial matches
  };
  struct Rule {
    Place place;                   // where the rule was told
    std::string rule;              // the rule as told
    std::string consequent;        // the consequent that could give the fact
    std::vector<Binding> given;    // what the fact binds of the consequent's variables
    Stop stop = Stop::antecedent;  // how far the furthest match got
    std::size_t antecedent = 0;
    std::string pattern;
    std::vector<Binding> bindings;  // the bindings there
  };
  bool stored = false;  // the fact is stored after all
  std::vector<Rule> rules;
};

struct Options {
  // Once this many facts are stored, a telling that would store one more fails with
  // ErrorKind::fact_limit. No limit when absent.
  std::optional<std::uint64_t> max_facts;
  // A telling that would take more than this many steps fails with ErrorKind::step_limit. A
  // step is the work of one activation (a fact read and stored, a match worked on, a rule
  // indexed), and weighs one more for each binding it carries, up to 16. No limit when
  // absent.
  std::optional<std::uint64_t> max_steps;
  // A step that finds more than this many bytes in use fails with ErrorKind::memory_limit:
  // the heap and mappings of the process, which are the engine's own where it is the only
  // one. They are looked at after every step near the limit and less often far from it,
  // as often as one step could take what is left. No limit when absent.
  std::optional<std::size_t> max_memory;
  // Called with the text of each new fact as it is stored.
  std::function<void(std::string_view fact)> on_fact;
  // Called with the fact of an output section, bindings in place, each time its rule fires.
  std::function<void(std::string_view fact)> on_output;
  // Called with the rendering of each rule as it is indexed (a told rule, or one moved on to
  // its next antecedent): the text the trace log shows after "ADDING RULE ".
  std::function<void(std::string_view rule)> on_rule;
  // Called for each told rule whose first antecedent facts stored before it match: they will
  // not set it off, as a rule waits for facts told after it. A warning placed at the rule:
  // "N facts told before this rule match its first antecedent; they will not set it off
  // (tell rules first)".
  std::function<void(const Diagnostic& warning)> on_warning;
  // Records how each stored fact came to be stored (told where, or derived by which rule with
  // which bindings from which facts), for `explain`, and counts how many more times it came
  // and was dropped as known. Costs memory for every stored fact; off by default.
  bool record_derivations = false;
  // With record_derivations: keeps also the first this many of those other arrivals of each
  // fact, for Derivation::Node::others.
  std::uint32_t other_derivations = 0;
};
// A callback that throws ends the telling as an error does, and its exception reaches the
// caller of `tell` unchanged.

class CORRAX_API Engine {
 public:
  explicit Engine(Options options = {});
  ~Engine();
  Engine(Engine&&) noexcept;
  Engine& operator=(Engine&&) noexcept;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Tells `knowledge`, naming it `source` in errors: its rules first, then its facts, each in
  // text order, each followed by everything that follows from it. A rule is set off only by
  // facts told after it. Throws Error when the telling fails:
  // - a knowledge-grammar error is found before anything is told: nothing of the text is told;
  // - any other error stops the telling where it happens. Every fact stored until then stays
  //   stored, whole, and is counted in Error::stored_facts(); rules told until then stay and
  //   wait for later facts; the work still queued (matches, consequents, the text's later
  //   sentences) is dropped. The engine stays usable: later tellings and questions work on
  //   what it holds.
  // Places count lines from `first_line`: the line of the source that `knowledge` begins on,
  // for a caller that tells a source piece by piece.
  void tell(std::string_view knowledge, std::string_view source = "<text>",
            std::uint32_t first_line = 1);

  // Tell only the rules, or only the facts, of `knowledge`, as `tell` does, which is
  // `tell_rules` then `tell_facts` of the same text. A source too large to hold is told in
  // pieces of whole sentences as one telling: `tell_rules` of each piece in order, then
  // `tell_facts` of each, each piece placed at its `first_line`. Each call is a telling of its
  // own: the step budget and Error::stored_facts() count that call's work, and a failure drops
  // that call's queued work only. REQUIRES: every piece passes the knowledge grammar before
  // the first is told, or a grammar error in a later piece leaves the earlier ones told.
  void tell_rules(std::string_view knowledge, std::string_view source = "<text>",
                  std::uint32_t first_line = 1);
  void tell_facts(std::string_view knowledge, std::string_view source = "<text>",
                  std::uint32_t first_line = 1);

  // Makes the telling under way fail with ErrorKind::interrupted before its next step, as any
  // other failure does, what it stored staying stored; a request made while no telling is
  // under way is dropped when the next one begins. Safe to call from a signal handler of the
  // thread that uses the engine, or from another thread.
  void interrupt() noexcept;

  // The stored facts that match the fact `pattern` (blanks around it allowed, no
  // terminator), that is unify with it: a variable on either side matches anything, the same
  // variable of one fact the same value, and the pattern's variables are apart from the
  // stored facts' (a stored `a IS2 <Z>` answers `a IS2 b`). In the order the facts were
  // stored. Throws Error (ErrorKind::fact) when the pattern is not a fact.
  std::vector<Fact> ask(std::string_view pattern);
  void ask(std::string_view pattern, const std::function<void(const Fact&)>& answer);

  // Every stored fact, in the order they were stored.
  std::vector<Fact> facts();
  void facts(const std::function<void(const Fact&)>& answer);
  // The text of every stored fact, as `facts` gives it, without its words: for a caller that
  // writes the facts out, at about the cost of the writing. Each text lasts for its call.
  void fact_texts(const std::function<void(std::string_view text)>& answer);

  // How the stored fact `fact` (blanks around it allowed, no terminator) came to be stored,
  // or nullopt when it is not stored. Throws Error (ErrorKind::fact) when it is not a fact.
  // REQUIRES: Options::record_derivations (else throws std::logic_error). A derivation
  // through a stored fact that holds a variable (which matches an antecedent as a pattern
  // would) cannot be given yet: that throws Error with ErrorKind::internal.
  std::optional<Derivation> explain(std::string_view fact);

  // Why `fact` is not stored: every told rule with a consequent that could give it, each with
  // the furthest its antecedents got among the stored facts. Throws Error (ErrorKind::fact)
  // when it is not a fact.
  Absence why_not(std::string_view fact);

  // The number of stored facts. Safe to read from a signal handler of the thread that uses
  // the engine.
  std::uint64_t stored_facts() const noexcept;

  // The rules told so far: every rule of every text the knowledge grammar read, failed
  // tellings' included. Told rules stay for good, waiting for the facts they ask for.
  std::uint64_t told_rules() const noexcept;

  // Checks `knowledge` without telling it: every grammar on every part of every sentence,
  // and the variables that nothing binds. The problems in the order of the text; none when
  // it tells cleanly. Tells nothing and changes nothing.
  std::vector<Diagnostic> check(std::string_view knowledge, std::string_view source = "<text>");

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corrax
