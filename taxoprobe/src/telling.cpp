// taxoprobe-tell's first pass over its sources: the knowledge grammar on each.
#include "taxoprobe/src/telling.h"

#include <string_view>

#include "corrax/src/kparser.h"
#include "corrax/src/peg.h"
#include "corrax/src/util/unicode.h"
#include "taxoprobe/src/hints.h"
#include "taxoprobe/src/stops.h"

namespace taxoprobe {

void check_knowledge(const std::vector<Source>& sources, const std::vector<std::string>& texts) {
  corrax::peg::Tree tree;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string_view text = texts[i];
    const std::string_view trimmed = corrax::trim_white_space(text);
    if (const auto error = corrax::KParser::parse(trimmed, tree)) {
      const corrax::peg::ParseError placed = corrax::peg::in_whole(
          *error, text, static_cast<std::size_t>(trimmed.data() - text.data()));
      // the help looks at the text from where reading stopped: the sentence it could not cut
      stop(with_help(
          "taxoprobe-tell: Parsing problem! " + corrax::peg::to_string(placed, sources[i].label),
          trimmed.substr(error->offset), "Parsing problem! "));
    }
  }
}

}  // namespace taxoprobe
