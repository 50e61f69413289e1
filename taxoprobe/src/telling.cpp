// taxoprobe-tell's first pass over its sources: the knowledge grammar on each.
#include "taxoprobe/src/telling.h"

#include <optional>
#include <string>
#include <string_view>

#include "corrax/src/kparser.h"
#include "corrax/src/peg.h"
#include "corrax/src/util/unicode.h"
#include "taxoprobe/src/hints.h"
#include "taxoprobe/src/stops.h"

namespace taxoprobe {
namespace {

// Stops with the parse error of `text`, which begins on line `first_line` of `source`.
// REQUIRES: the knowledge grammar rejects `text`.
[[noreturn]] void stop_for_grammar(const Source& source, std::string_view text,
                                   std::uint32_t first_line, corrax::peg::Tree& tree) {
  const std::string_view trimmed = corrax::trim_white_space(text);
  const std::optional<corrax::peg::ParseError> error = corrax::KParser::parse(trimmed, tree);
  corrax::peg::ParseError placed =
      corrax::peg::in_whole(*error, text, static_cast<std::size_t>(trimmed.data() - text.data()));
  placed.line += first_line - 1;
  // the help looks at the text from where reading stopped: the sentence it could not cut
  stop(with_help("taxoprobe-tell: Parsing problem! " + corrax::peg::to_string(placed, source.label),
                 trimmed.substr(error->offset), "Parsing problem! "));
}

// Whether the parse in `tree` holds a rule.
bool has_rules(const corrax::peg::Tree& tree) {
  for (const corrax::peg::Node node : tree.top()) {
    for (const corrax::peg::Node child : node.children()) {
      if (child.is<corrax::kgrammar::Grammar, corrax::kgrammar::rule>()) return true;
    }
  }
  return false;
}

// Parses the pieces of `text` one by one, marking those without rules; stops at the first
// grammar error. Pieces end between sentences, so each parses as it does in the whole file.
void check_pieces(const Source& source, SourceText& text, corrax::peg::Tree& tree) {
  std::vector<Piece>& pieces = text.pieces;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string piece = read_piece(source, pieces[i]);
    if (!corrax::KParser::parse(corrax::trim_white_space(piece), tree)) {
      pieces[i].has_rules = has_rules(tree);
      continue;
    }
    // the grammar's view of a piece's first sentence takes in the end of the one before
    if (i == 0) stop_for_grammar(source, piece, pieces[i].first_line, tree);
    stop_for_grammar(source, read_piece(source, pieces[i - 1]) + piece, pieces[i - 1].first_line,
                     tree);
  }
}

}  // namespace

void check_knowledge(const std::vector<Source>& sources, std::vector<SourceText>& texts) {
  corrax::peg::Tree tree;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    say_phase("checking", &sources[i].name);
    if (texts[i].is_in_pieces()) {
      check_pieces(sources[i], texts[i], tree);
      continue;
    }
    const std::string_view text = texts[i].text;
    if (corrax::KParser::parse(corrax::trim_white_space(text), tree)) {
      stop_for_grammar(sources[i], text, 1, tree);
    }
  }
  say_phase(nullptr, nullptr);
}

}  // namespace taxoprobe
