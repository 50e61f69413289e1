// taxoprobe-tell's telling of its sources: all parsed first, then each told under its stop.
#include "taxoprobe/src/telling.h"

#include <fmt/core.h>

#include <string_view>
#include <type_traits>
#include <variant>

#include "corrax/src/kparser.h"
#include "corrax/src/peg.h"
#include "corrax/src/util/fatal.h"
#include "corrax/src/util/unicode.h"
#include "corrax/src/util/visible.h"

namespace taxoprobe {
namespace {

// What `tell_sources` is telling, for the fatal context.
struct Telling {
  const KB& kb;
  const std::vector<Source>& sources;
  const std::vector<std::string>& texts;
};
const Telling* current = nullptr;

// The sentence at `told` with its terminator: the span, then blanks, then "◊" or "<>".
std::string_view sentence_of(std::string_view text, corrax::ToldAt told) {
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

// "LABEL:L:C: in the WHAT "SENTENCE"" for the rule or fact at `told`.
void append_told(std::string& out, const Telling& t, corrax::ToldAt told, std::string_view what) {
  if (told.telling == 0 || told.telling > t.texts.size()) {
    out.append(fmt::format("in a {}", what));
    return;
  }
  const std::string& text = t.texts[told.telling - 1];
  const corrax::peg::LineColumn at = corrax::peg::line_and_column(text, told.begin);
  out.append(fmt::format("{}:{}:{}: in the {} {}", t.sources[told.telling - 1].label, at.line,
                         at.column, what, corrax::visible_quote(sentence_of(text, told))));
}

// ", set off by the fact "…"" for stored fact number `number`, when the record has it.
void append_set_off(std::string& out, const KB& kb, std::size_t number) {
  const StoredFacts* record = kb.fact_record();
  if (record == nullptr || number >= record->size()) return;
  out.append(fmt::format(", set off by the fact {}", corrax::visible_quote(record->text(number))));
}

// The context of a stop while `current` is told: the source and place of the rule or fact
// being worked on.
std::string place_of_stop() {
  const Telling& t = *current;
  const KB::Whereabouts& w = t.kb.whereabouts();
  std::string out = "taxoprobe-tell: ";
  if (!w.activation) {
    if (w.telling >= 1 && w.telling <= t.sources.size()) out.append(t.sources[w.telling - 1].label);
    return out + ":\n";
  }
  std::visit(
      [&](const auto* a) {
        using T = std::decay_t<decltype(*a)>;
        if constexpr (std::is_same_v<T, corrax::FactActivation>) {
          if (a->fired_by == nullptr) {
            append_told(out, t, w.told, "fact");
          } else {
            append_told(out, t, a->fired_by->told, "rule");
            append_set_off(out, t.kb, a->set_off_by);
          }
        } else if constexpr (std::is_same_v<T, corrax::RuleActivation>) {
          append_told(out, t, a->rule.body().told, "rule");
          // a told rule comes without paths; one moved on to its next antecedent was set off
          if (a->paths) append_set_off(out, t.kb, t.kb.stored_facts() - 1);
        } else {
          append_told(out, t, a->rule.body().told, "rule");
          append_set_off(out, t.kb, t.kb.stored_facts() - 1);
        }
      },
      w.activation->kind);
  return out + ":\n";
}

}  // namespace

void check_knowledge(const std::vector<Source>& sources, const std::vector<std::string>& texts) {
  corrax::peg::Tree tree;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string_view text = texts[i];
    const std::string_view trimmed = corrax::trim_white_space(text);
    if (const auto error = corrax::KParser::parse(trimmed, tree)) {
      const corrax::peg::ParseError placed = corrax::peg::in_whole(
          *error, text, static_cast<std::size_t>(trimmed.data() - text.data()));
      corrax::fatal("taxoprobe-tell: Parsing problem! " +
                    corrax::peg::to_string(placed, sources[i].label));
    }
  }
}

void tell_sources(KB& kb, const std::vector<Source>& sources,
                  const std::vector<std::string>& texts) {
  const Telling telling{kb, sources, texts};
  // the context is taken back however telling ends: a failed write to standard output
  // unwinds through here
  struct Installed {
    explicit Installed(const Telling& t) : before(corrax::set_fatal_context(&place_of_stop)) {
      current = &t;
    }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;
    ~Installed() {
      corrax::set_fatal_context(before);
      current = nullptr;
    }
    corrax::FatalContext before;
  };
  const Installed installed(telling);
  for (const std::string& text : texts) kb.tell(text);
}

}  // namespace taxoprobe
