// The public face's engine: the knowledge base of the taxonomy language behind corrax::Engine.
// It keeps what errors need to say where they happened (each telling's source, and where each
// told rule stands in its source), turns the engine's failures into corrax::Error, and reads
// stored facts into their words.
#include <fmt/format.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "corrax/include/corrax/corrax.h"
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

// Where a sentence was told, and its text.
struct Told {
  Place place;
  std::string sentence;
};

// `text` begins on line `first_line` of `source`.
Told told_in(std::string_view source, std::uint32_t first_line, std::string_view text,
             ToldAt told) {
  const peg::LineColumn at = peg::line_and_column(text, told.begin);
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

}  // namespace

std::string_view version() { return CORRAX_VERSION; }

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
    KnowledgeEvents events;
    events.on_fact = options.on_fact;
    events.on_output = options.on_output;
    if (options.on_rule) {
      events.on_rule = [this](const CXRule& rule) { options.on_rule(display_form(rule)); };
    }
    if (options.on_warning) {
      events.on_rule_after_facts = [this](const RuleBody& body, std::size_t facts) {
        Told told = told_in(current_source, first_line, current_text, body.told);
        options.on_warning(
            {std::move(told.place), Diagnostic::Severity::warning,
             fmt::format("{} {} told before this rule {} its first antecedent; {} will not set "
                         "it off (tell rules first)",
                         fmt::group_digits(facts), facts == 1 ? "fact" : "facts",
                         facts == 1 ? "matches" : "match", facts == 1 ? "it" : "they")});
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

  Options options;
  taxoprobe::KB kb;
  std::string current_source;     // of the telling under way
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
  for (std::size_t i = first; i < kb.bodies.size(); ++i) {
    const RuleBody& body = kb.bodies[i];
    rules_told.emplace(&body, told_in(current_source, first_line, text, body.told));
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
            Told told = told_in(source, first_line, text, w.told);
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
  Fact fact{std::string(text), {}, {}, {}};
  words.clear();
  if (!taxoprobe::FactParser::parse(trim_white_space(text), tree)) {
    for (peg::Node node : tree.top()) collect_words(node, words);
  }
  if (words.size() == 3) {
    fact.subject = words[0];
    fact.relation = words[1];
    fact.object = words[2];
  }
  return fact;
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
