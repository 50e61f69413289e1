// The public face's engine: the knowledge base of the taxonomy language behind corrax::Engine.
// It keeps what errors need to say where they happened (each telling's source, and where each
// told rule stands in its source), turns the engine's failures into corrax::Error, and reads
// stored facts into their words.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "corrax/include/corrax/corrax.h"
#include "corrax/src/derivations.h"
#include "corrax/src/kparser.h"
#include "corrax/src/peg.h"
#include "corrax/src/util/failure.h"
#include "corrax/src/util/unicode.h"
#include "taxoprobe/src/checker.h"
#include "taxoprobe/src/factgrammar.h"
#include "taxoprobe/src/hints.h"
#include "taxoprobe/src/kb.h"

namespace corrax {
namespace {

namespace fg = taxoprobe::factgrammar;

// The sentence at `told` with its terminator: the span, then blanks, then "◊" or "<>".
std::string_view sentence_of(std::string_view text, ToldAt told) {
  std::size_t end = told.end;
  while (end < text.size() &&
         (text[end] == ' ' || text[end] == '\t' || text[end] == '\r' || text[end] == '\n')) {
    ++end;
  }
  for (const std::string_view terminator : {"◊", "<>"}) {
    if (text.substr(end).starts_with(terminator)) {
      return text.substr(told.begin, end + terminator.size() - told.begin);
    }
  }
  return text.substr(told.begin, told.end - told.begin);
}

// Where a sentence was told, and its text; for a rule, the facts stored before its telling.
struct Told {
  Place place;
  std::string sentence;
  std::uint64_t stored_before = 0;
};

// `text` begins on line `first_line` of `source`; `lines` counts in it.
Told told_in(std::string_view source, std::uint32_t first_line, std::string_view text,
             peg::LineCounter& lines, ToldAt told) {
  const peg::LineColumn at = lines.at(told.begin);
  return {{std::string(source), static_cast<std::uint32_t>(at.line) + first_line - 1,
           static_cast<std::uint32_t>(at.column)},
          std::string(sentence_of(text, told))};
}

// The words of a stored fact: its subject, relation and object nodes in order.
void collect_words(peg::Node node, std::vector<std::string_view>& words) {
  if (node.is<fg::Grammar, fg::v_name>() || node.is<fg::Grammar, fg::var>() ||
      node.is<fg::Grammar, fg::pred>()) {
    words.push_back(node.text());
    return;
  }
  for (peg::Node child : node.children()) collect_words(child, words);
}

// The bindings of `matching` whose keys are in `only` (all when null), in its order.
std::vector<Binding> bindings_of(const Matching& matching,
                                 const std::vector<const CXSegment*>* only = nullptr) {
  std::vector<Binding> out;
  for (const auto& [key, value] : matching) {
    if (is_shadow(*key)) continue;
    const CXSegment& variable = *key;  // named, as clang 14 captures no structured binding
    if (only != nullptr && std::none_of(only->begin(), only->end(),
                                        [&](const CXSegment* v) { return *v == variable; })) {
      continue;
    }
    out.push_back({std::string(key->text.view()), std::string(value->text.view())});
  }
  return out;
}

// The variables of a fact's paths, each once, in the order they stand.
std::vector<const CXSegment*> variables_of(const CXPaths& paths) {
  std::vector<const CXSegment*> vars;
  for (const CXPath& path : paths) {
    const CXSegment* v = path.value;
    if (!v->is_var || !v->is_leaf) continue;
    if (std::none_of(vars.begin(), vars.end(), [&](const CXSegment* w) { return *w == *v; })) {
      vars.push_back(v);
    }
  }
  return vars;
}

// The variables that the transforms of `body` assign: "<V>" before "n=" or "s=".
std::vector<std::string_view> assigned_by_transforms(const RuleBody& body) {
  std::vector<std::string_view> assigned;
  for (const KeptAntecedent& kept : body.antecedents) {
    const std::string_view text = kept.get().transforms;
    for (std::size_t open = text.find('<'); open != std::string_view::npos;
         open = text.find('<', open + 1)) {
      const std::size_t close = text.find('>', open);
      if (close == std::string_view::npos) break;
      std::size_t at = close + 1;
      while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
      const std::string_view rest = text.substr(at);
      if (rest.starts_with("n=") || rest.starts_with("s=")) {
        assigned.push_back(text.substr(open, close + 1 - open));
      }
    }
  }
  return assigned;
}

}  // namespace

std::string_view version() { return CORRAX_VERSION; }

std::string_view to_string(Diagnostic::Severity severity) {
  constexpr std::string_view names[] = {"error", "warning", "help"};
  return names[static_cast<std::size_t>(severity)];
}

std::string to_string(const Diagnostic& d) {
  return fmt::format("{}:{}:{}: {}: {}", d.place.source, d.place.line, d.place.column,
                     to_string(d.severity), d.message);
}

Error::Error(ErrorKind kind, std::string message, Place place, Sentence sentence_kind,
             std::string sentence, std::optional<std::string> set_off_by, std::uint64_t stored)
    : std::runtime_error([&] {
        if (kind == ErrorKind::knowledge_grammar) return message;
        if (sentence_kind == Sentence::none) return fmt::format("{}:\n{}", place.source, message);
        std::string out =
            place.line == 0
                ? fmt::format("in a {}", sentence_kind == Sentence::fact ? "fact" : "rule")
                : fmt::format("{}:{}:{}: in the {} {}", place.source, place.line, place.column,
                              sentence_kind == Sentence::fact ? "fact" : "rule",
                              taxoprobe::shown_quote(sentence));
        if (set_off_by)
          out.append(fmt::format(", set off by the fact {}", taxoprobe::shown_quote(*set_off_by)));
        return out + ":\n" + message;
      }()),
      kind_(kind),
      message_(std::move(message)),
      place_(std::move(place)),
      sentence_kind_(sentence_kind),
      sentence_(std::move(sentence)),
      set_off_by_(std::move(set_off_by)),
      stored_(stored) {}

struct Engine::Impl {
  explicit Impl(Options o) : options(std::move(o)) {
    if (options.max_facts) kb.set_max_facts(*options.max_facts);
    if (options.max_steps) kb.set_max_steps(*options.max_steps);
    if (options.max_memory) kb.set_max_memory(*options.max_memory);
    kb.keep_fact_record();
    if (options.record_derivations) kb.keep_derivations(options.other_derivations);
    KnowledgeEvents events;
    events.on_fact = options.on_fact;
    events.on_output = options.on_output;
    if (options.on_rule) {
      events.on_rule = [this](const CXRule& rule) { options.on_rule(display_form(rule)); };
    }
    if (options.on_warning) {
      events.on_rule_after_facts = [this](const RuleBody& body, std::size_t facts) {
        peg::LineCounter lines(current_text);
        Told told = told_in(current_source, first_line, current_text, lines, body.told);
        options.on_warning({std::move(told.place), Diagnostic::Severity::warning,
                            taxoprobe::rule_after_facts(facts)});
      };
    }
    kb.set_events(std::move(events));
  }

  void tell(std::string_view text, std::string_view source, std::uint32_t first_line,
            TellWhat what);
  // Keeps the places of the rules that telling `text` added from body number `first` on.
  void keep_rule_places(std::string_view text, std::size_t first);
  Error error_of(const Failure& failure, std::string_view text) const;
  // Where the rule of `body` was told.
  Told rule_told(const RuleBody& body) const;
  // The stored fact number `number`, if there is one.
  std::optional<std::string> stored_fact(std::uint64_t number) const;
  Fact fact_of(std::string_view text);
  // The paths of the fact `text`, blanks around it allowed; throws Error when it is no fact.
  CXPaths read_question(std::string_view text);
  // One way of `origin`, its premises added to `derivation` through `node_of`.
  Derivation::Way way_of(const Origin& origin, Derivation& derivation,
                         absl::flat_hash_map<std::size_t, std::size_t>& node_of,
                         std::vector<std::size_t>& numbers);
  // How far `body` gets towards giving the fact `target` through `consequent`, whose
  // variables `given` binds.
  Absence::Rule attempt(const RuleBody& body, std::string_view consequent, const Matching& given,
                        const CXPaths& target);

  Options options;
  taxoprobe::KB kb;
  std::string current_source;  // of the telling under way
  // the source and first line of each telling, while derivations are recorded
  struct Telling {
    std::string source;
    std::uint32_t first_line;
  };
  std::vector<Telling> tellings;
  std::uint32_t first_line = 1;   // of the telling under way, in its source
  std::string_view current_text;  // of the telling under way, while it is told
  absl::flat_hash_map<const RuleBody*, Told> rules_told;
  peg::Tree tree;  // reused to read facts into words and to place grammar errors
  std::vector<std::string_view> words;
};

void Engine::Impl::tell(std::string_view text, std::string_view source, std::uint32_t line,
                        TellWhat what) {
  current_source = source;
  first_line = line;
  current_text = text;
  if (options.record_derivations) tellings.push_back({std::string(source), line});
  const std::size_t first = kb.bodies.size();
  try {
    kb.tell(text, what);
  } catch (const Failure& failure) {
    keep_rule_places(text, first);
    throw error_of(failure, text);
  } catch (...) {
    // a callback's exception, passed on: the rules told so far stay and may fail later
    keep_rule_places(text, first);
    throw;
  }
  keep_rule_places(text, first);
}

void Engine::Impl::keep_rule_places(std::string_view text, std::size_t first) {
  // the rules of a text come in text order, so their lines are counted in one pass
  peg::LineCounter lines(text);
  for (std::size_t i = first; i < kb.bodies.size(); ++i) {
    const RuleBody& body = kb.bodies[i];
    Told told = told_in(current_source, first_line, text, lines, body.told);
    told.stored_before = kb.whereabouts().stored_before;
    rules_told.emplace(&body, std::move(told));
  }
}

Told Engine::Impl::rule_told(const RuleBody& body) const {
  const auto found = rules_told.find(&body);
  if (found == rules_told.end()) return {};
  return found->second;
}

std::optional<std::string> Engine::Impl::stored_fact(std::uint64_t number) const {
  const StoredFacts& record = *kb.fact_record();
  if (number >= record.size()) return std::nullopt;
  return std::string(record.text(number));
}

Error Engine::Impl::error_of(const Failure& failure, std::string_view text) const {
  const std::string& source = current_source;
  const auto& w = kb.whereabouts();
  const std::uint64_t stored = kb.stored_facts() - w.stored_before;
  if (failure.kind() == ErrorKind::knowledge_grammar) {
    // placed in the whole text, with the source in its "-->" line
    const std::string_view trimmed = trim_white_space(text);
    peg::Tree grammar_tree;
    if (const auto error = KParser::parse(trimmed, grammar_tree)) {
      peg::ParseError placed =
          peg::in_whole(*error, text, static_cast<std::size_t>(trimmed.data() - text.data()));
      placed.line += first_line - 1;
      return Error(failure.kind(), "Parsing problem! " + peg::to_string(placed, source),
                   {source, static_cast<std::uint32_t>(placed.line),
                    static_cast<std::uint32_t>(placed.column)},
                   Sentence::none, "", std::nullopt, stored);
    }
  }
  if (!w.activation) {
    return Error(failure.kind(), failure.message(), {source, 0, 0}, Sentence::none, "",
                 std::nullopt, stored);
  }
  return std::visit(
      [&](const auto* a) {
        using T = std::decay_t<decltype(*a)>;
        if constexpr (std::is_same_v<T, FactActivation>) {
          if (a->fired_by == nullptr) {
            peg::LineCounter lines(text);
            Told told = told_in(source, first_line, text, lines, w.told);
            return Error(failure.kind(), failure.message(), std::move(told.place), Sentence::fact,
                         std::move(told.sentence), std::nullopt, stored);
          }
          Told told = rule_told(*a->fired_by);
          return Error(failure.kind(), failure.message(), std::move(told.place), Sentence::rule,
                       std::move(told.sentence), stored_fact(a->set_off_by), stored);
        } else {
          Told told = rule_told(a->rule.body());
          // a told rule comes without paths; one moved on to its next antecedent was set off
          std::optional<std::string> set_off;
          if constexpr (std::is_same_v<T, RuleActivation>) {
            if (a->paths) set_off = stored_fact(kb.stored_facts() - 1);
          } else {
            set_off = stored_fact(kb.stored_facts() - 1);
          }
          return Error(failure.kind(), failure.message(), std::move(told.place), Sentence::rule,
                       std::move(told.sentence), std::move(set_off), stored);
        }
      },
      w.activation->kind);
}

Fact Engine::Impl::fact_of(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  // a fact as facts are mostly written, words and single blanks, gives its words without a
  // parse: the leaves of its subject, relation and object
  std::array<ReaderCore::Leaf, 5> leaves;
  if (taxoprobe::FactParser::read_plain(trimmed, leaves)) {
    return {std::string(text), std::string(leaves[0].text), std::string(leaves[2].text),
            std::string(leaves[4].text)};
  }
  Fact fact{std::string(text), {}, {}, {}};
  words.clear();
  if (!taxoprobe::FactParser::parse(trimmed, tree)) {
    for (peg::Node node : tree.top()) collect_words(node, words);
  }
  if (words.size() == 3) {
    fact.subject = words[0];
    fact.relation = words[1];
    fact.object = words[2];
  }
  return fact;
}

CXPaths Engine::Impl::read_question(std::string_view text) {
  try {
    return kb.parser.parse_fact(trim_white_space(text));
  } catch (const Failure& failure) {
    throw Error(failure.kind(), failure.message(), {"<fact>", 0, 0}, Sentence::none, "",
                std::nullopt, 0);
  }
}

Derivation::Way Engine::Impl::way_of(const Origin& origin, Derivation& derivation,
                                     absl::flat_hash_map<std::size_t, std::size_t>& node_of,
                                     std::vector<std::size_t>& numbers) {
  Derivation::Way way;
  if (origin.is_told()) {
    way.told = true;
    if (origin.telling == 0 || origin.telling > tellings.size()) {
      way.place = {std::string(), origin.line, origin.column};
    } else {
      const Telling& telling = tellings[origin.telling - 1];
      way.place = {telling.source, origin.line + telling.first_line - 1, origin.column};
    }
    return way;
  }
  const RuleBody& body = *origin.rule;
  Told told = rule_told(body);
  way.place = std::move(told.place);
  way.rule = std::move(told.sentence);
  way.bindings = bindings_of(origin.bindings);
  const StoredFacts& record = *kb.fact_record();
  for (std::size_t j = 0; j < body.antecedents.size(); ++j) {
    // a rule's texts are its knowledge base's fact cache's
    const corrax::CachedText antecedent = corrax::CachedText::kept(*body.antecedents[j].get().fact);
    // the antecedent with the bindings it was matched with is the fact that matched it
    const Matching at = bindings_at(origin.bindings, j);
    const Substituted premise = kb.parser.substitute_cached(antecedent, at);
    const std::optional<std::size_t> number = record.number_of(premise.paths);
    if (!number) {
      throw Error(
          ErrorKind::internal,
          fmt::format("the fact that matched {} is not stored", taxoprobe::shown_quote(antecedent)),
          way.place, Sentence::rule, way.rule, std::nullopt, 0);
    }
    const auto [found, fresh] = node_of.emplace(*number, derivation.nodes.size());
    if (fresh) {
      derivation.nodes.push_back({std::string(record.text(*number)), {}, 0, {}});
      numbers.push_back(*number);
    }
    const std::vector<const CXSegment*> vars = variables_of(kb.parser.parse_cached(antecedent));
    way.premises.push_back({std::string(antecedent), bindings_of(at, &vars), found->second});
  }
  return way;
}

Absence::Rule Engine::Impl::attempt(const RuleBody& body, std::string_view consequent,
                                    const Matching& given, const CXPaths& target) {
  Absence::Rule out;
  Told told = rule_told(body);
  out.place = told.place;
  out.rule = told.sentence;
  out.consequent = std::string(consequent);
  out.given = bindings_of(given);
  // the fact binds the consequent's variables, but those a transform computes are computed
  const std::vector<std::string_view> computed = assigned_by_transforms(body);
  Matching start;
  for (const auto& [key, value] : given) {
    if (std::find(computed.begin(), computed.end(), key->text.view()) == computed.end()) {
      start.insert(*key, *value);
    }
  }
  const StoredFacts& record = *kb.fact_record();
  const std::size_t n = body.antecedents.size();
  // the furthest a match got: 3j when no fact matches antecedent j, 3j + 1 when its
  // transforms or conditions refused, 3n when all matched
  std::size_t best = 0;
  bool noted = false;
  const auto note = [&](std::size_t score, Absence::Stop stop, std::size_t j, std::string pattern,
                        const Matching& bindings) {
    if (noted && score <= best) return;
    noted = true;
    best = score;
    out.stop = stop;
    out.antecedent = j;
    out.pattern = std::move(pattern);
    out.bindings = bindings_of(bindings);
  };
  // depth first, one frame per antecedent matched, with a budget on the bindings handled
  struct Frame {
    Matching bindings;
    std::vector<Matching> matches;
    std::size_t next = 0;
    std::size_t first_premise = 0;
  };
  std::vector<Frame> frames;
  constexpr std::size_t budget = 1'000'000;
  std::size_t spent = 0;
  const auto enter = [&](Matching bindings) {
    const std::size_t j = frames.size();
    const Substituted pattern = kb.parser.substitute_cached(
        corrax::CachedText::kept(*body.antecedents[j].get().fact), bindings);
    Frame frame{std::move(bindings), {}, 0, 0};
    kb.facts.ask_fact(pattern.paths, [&](const Matching& m) { frame.matches.push_back(m); });
    spent += frame.matches.size() + frame.bindings.size() + 1;
    if (frame.matches.empty()) {
      note(3 * j, Absence::Stop::antecedent, j, pattern.text(*body.antecedents[j].get().fact),
           frame.bindings);
    }
    frames.push_back(std::move(frame));
  };
  enter(std::move(start));
  while (!frames.empty()) {
    if (spent > budget) {
      out.stop = Absence::Stop::searched;
      out.antecedent = spent;
      out.pattern.clear();
      out.bindings.clear();
      return out;
    }
    Frame& top = frames.back();
    const std::size_t j = frames.size() - 1;
    if (top.next == top.matches.size()) {
      frames.pop_back();
      continue;
    }
    Matching bindings = top.bindings;
    for (const auto& [key, value] : top.matches[top.next++]) bindings.insert(*key, *value);
    const Antecedents a = body.antecedents[j].get();
    if (j == 0) {
      const Substituted premise =
          kb.parser.substitute_cached(corrax::CachedText::kept(*a.fact), bindings);
      top.first_premise = record.number_of(premise.paths).value_or(0);
    }
    const std::size_t first_premise = frames.front().first_premise;
    try {
      if (!a.transforms.empty()) {
        bindings = kb.tparser.process_transforms(a.transforms, std::move(bindings));
      }
      if (!a.conditions.empty() && !kb.cparser.check_conditions(a.conditions, bindings)) {
        note(3 * j + 1, Absence::Stop::condition, j, std::string(a.conditions), bindings);
        continue;
      }
    } catch (const Failure& failure) {
      note(3 * j + 1, Absence::Stop::failure, j, failure.message(), bindings);
      continue;
    }
    if (j + 1 < n) {
      enter(std::move(bindings));
      continue;
    }
    // every antecedent matched: the consequent is the fact, or the transforms made another
    const Substituted made =
        kb.parser.substitute_cached(corrax::CachedText::kept(consequent), bindings);
    if (StoredFacts::same_fact(made.paths, target)) {
      const bool before = first_premise < told.stored_before;
      note(3 * n + 1, before ? Absence::Stop::told_after : Absence::Stop::unfired, 0,
           before ? std::string(record.text(first_premise)) : std::string(), bindings);
      return out;
    }
    note(3 * n, Absence::Stop::consequent, n - 1, made.text(consequent), bindings);
  }
  return out;
}

std::optional<Derivation> Engine::explain(std::string_view fact) {
  Impl& im = *impl_;
  const Derivations* record = im.kb.derivations();
  if (record == nullptr) {
    throw std::logic_error("explain: derivations are not recorded (Options::record_derivations)");
  }
  const std::optional<std::size_t> number = im.kb.fact_record()->number_of(im.read_question(fact));
  if (!number) return std::nullopt;
  Derivation derivation;
  absl::flat_hash_map<std::size_t, std::size_t> node_of;
  std::vector<std::size_t> numbers;  // of each node
  node_of.emplace(*number, 0);
  numbers.push_back(*number);
  derivation.nodes.push_back({std::string(im.kb.fact_record()->text(*number)), {}, 0, {}});
  // each node's ways add the nodes of their premises after it, until none is new
  for (std::size_t i = 0; i < derivation.nodes.size(); ++i) {
    const std::size_t n = numbers[i];
    Derivation::Way way = im.way_of(record->first(n), derivation, node_of, numbers);
    std::vector<Derivation::Way> others;
    for (const Origin& origin : record->others(n)) {
      others.push_back(im.way_of(origin, derivation, node_of, numbers));
    }
    Derivation::Node& node = derivation.nodes[i];
    node.way = std::move(way);
    node.again = record->again(n);
    node.others = std::move(others);
  }
  return derivation;
}

Absence Engine::why_not(std::string_view fact) {
  Impl& im = *impl_;
  const CXPaths target = im.read_question(fact);
  Absence absence;
  if (im.kb.fact_record()->number_of(target)) {
    absence.stored = true;
    return absence;
  }
  // the fact alone in a fact set of its own answers which consequents could give it
  FactSet alone;
  alone.add_fact(target);
  for (std::size_t i = 0; i < im.kb.bodies.size(); ++i) {
    const RuleBody& body = im.kb.bodies[i];
    for (const std::string_view consequent : body.consequents) {
      const CXPaths shape = im.kb.parser.parse_fact(consequent);
      for (const Matching& given : alone.ask_fact(shape).matchings) {
        absence.rules.push_back(im.attempt(body, consequent, given, target));
      }
    }
  }
  return absence;
}

Engine::Engine(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}
Engine::~Engine() = default;
Engine::Engine(Engine&&) noexcept = default;
Engine& Engine::operator=(Engine&&) noexcept = default;

void Engine::tell(std::string_view knowledge, std::string_view source, std::uint32_t first_line) {
  impl_->tell(knowledge, source, first_line, TellWhat::everything);
}

void Engine::tell_rules(std::string_view knowledge, std::string_view source,
                        std::uint32_t first_line) {
  impl_->tell(knowledge, source, first_line, TellWhat::rules);
}

void Engine::tell_facts(std::string_view knowledge, std::string_view source,
                        std::uint32_t first_line) {
  impl_->tell(knowledge, source, first_line, TellWhat::facts);
}

void Engine::interrupt() noexcept { impl_->kb.request_stop(); }

void Engine::ask(std::string_view pattern, const std::function<void(const Fact&)>& answer) {
  try {
    impl_->kb.ask(pattern, [&](std::string_view text) { answer(impl_->fact_of(text)); });
  } catch (const Failure& failure) {
    throw Error(failure.kind(), failure.message(), {"<pattern>", 0, 0}, Sentence::none, "",
                std::nullopt, 0);
  }
}

std::vector<Fact> Engine::ask(std::string_view pattern) {
  std::vector<Fact> answers;
  ask(pattern, [&](const Fact& fact) { answers.push_back(fact); });
  return answers;
}

void Engine::facts(const std::function<void(const Fact&)>& answer) {
  impl_->kb.list([&](std::string_view text) { answer(impl_->fact_of(text)); });
}

void Engine::fact_texts(const std::function<void(std::string_view text)>& answer) {
  impl_->kb.list(answer);
}

std::vector<Fact> Engine::facts() {
  std::vector<Fact> all;
  all.reserve(impl_->kb.stored_facts());
  facts([&](const Fact& fact) { all.push_back(fact); });
  return all;
}

std::uint64_t Engine::stored_facts() const noexcept { return impl_->kb.stored_facts(); }

std::uint64_t Engine::told_rules() const noexcept { return impl_->kb.bodies.size(); }

std::vector<Diagnostic> Engine::check(std::string_view knowledge, std::string_view source) {
  return taxoprobe::check_text(source, knowledge);
}

}  // namespace corrax
