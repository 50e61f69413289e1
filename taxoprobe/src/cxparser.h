// The fact reader: turns the text of one taxonomy fact into its path list, interning one
// segment per parse node in the shared lexicon, and applies a matching to a fact by
// rebuilding its text with the variables replaced and reading that text again.
// Reading again is skipped where its outcome is known in advance: when every replaced
// variable stands between blanks or the fact's ends and its value reads as one name or
// variable, the rebuilt text parses as the same nodes with those values swapped in, so the
// paths are built from the nodes directly.
// Invariant: a fact read from a text and the same fact reached by substitution have equal
// segments, as if both came from parsing the same text: the lexicon's records, but for the
// node of a fact built directly, which is a record of the reader's own (see `fact_node`).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corrax/src/lexicon.h"
#include "corrax/src/matching.h"
#include "corrax/src/path.h"
#include "corrax/src/peg.h"
#include "corrax/src/readcache.h"
#include "corrax/src/util/arena.h"
#include "taxoprobe/src/factgrammar.h"
#include "taxoprobe/src/stringcache.h"

namespace taxoprobe {

// A fact after substitution: its paths, the matching handed back, and the rebuilt text when
// one was built (not for an empty matching).
struct Substituted {
  corrax::CXPaths paths;
  corrax::Matching matching;
  std::optional<std::string_view> text;  // in the reader's buffer, until its next substitution
};

struct CXParser {
  // A constructor rather than aggregate initialisation, so that containers can emplace one.
  explicit CXParser(corrax::Lexicon& shared) : lexicon(shared) {}

  corrax::Lexicon& lexicon;
  StringCache fact_cache{};     // texts of antecedent facts, consequents and outputs
  StringCache section_cache{};  // texts of conditions and transforms sections

  // The paths of the fact `text`, in depth-first order: one per leaf node and per node whose
  // rule name begins with "v_". Stops with "fact pairset" when the text is not a fact.
  // REQUIRES: no leading white space, no terminator (else only the first top-level node,
  // a WHITESPACE, is read).
  corrax::CXPaths parse_fact(std::string_view text);

  // The fact with `matching` applied: paths and text of the rebuilt fact. An empty matching
  // returns `paths` untouched and no text. Hands the matching back. Stops when the rebuilt
  // text is not a fact.
  Substituted substitute_fact(const corrax::CXPaths& paths, corrax::Matching matching);

  // `substitute_fact` of the paths of `cached`, a text as for `parse_cached`: where its
  // variables stand is remembered with its reading.
  Substituted substitute_cached(std::string_view cached, corrax::Matching matching);

  // `parse_fact` of a text that stays in place and unchanged as long as the parser (a text of
  // `fact_cache`): recently read ones are remembered by address, so a rule's texts are read
  // once however often it is matched. REQUIRES: `cached` is such a text.
  const corrax::CXPaths& parse_cached(std::string_view cached);

  // A replaced place of a fact: where it stands, its value and the rule that reads the value.
  struct Term {
    std::size_t index = 0;
    const corrax::CXSegment* value = nullptr;
    std::size_t rule = factgrammar::index<factgrammar::v_name>;
  };
  // The replaced places of a fact, which has a subject and an object place.
  struct Terms {
    std::array<Term, 2> at{};
    std::size_t size = 0;
  };
  // Where the variables of a fact stand, when the fact is one this reader reads (every path
  // its rfact node and a leaf, at most five paths, at most two variables): each with whether
  // it has blanks or an end of the fact on both sides. nullopt for any other path list.
  struct Place {
    std::size_t index = 0;
    bool set_off = false;
  };
  struct Places {
    std::array<Place, 2> at{};
    std::size_t size = 0;
  };
  std::optional<Places> find_places(const corrax::CXPaths& paths) const;
  // The places of `places` that `matching` replaces (their rules not yet read). False when
  // the matching replaces anything else of the fact or a replaced place is not set off.
  bool find_terms(const corrax::CXPaths& paths, const Places& places,
                  const corrax::Matching& matching, Terms& terms) const;

  // The substitution of `substitute_fact`, in place, for a fact whose rebuilt text is known
  // to read as its nodes with the values swapped in (see the header comment); returns the
  // rebuilt text. nullopt, with `paths` untouched, when that is not known and the text must
  // be read.
  std::optional<std::string_view> substitute_terms(corrax::CXPaths& paths, const Places& places,
                                                   const corrax::Matching& matching);

  // `substitute_fact` of `paths`, whose variable places are `places` (nullopt: not a fact
  // this reader reads).
  Substituted substitute(const corrax::CXPaths& paths, const std::optional<Places>& places,
                         corrax::Matching matching);

  // The substitution by rebuilding the text and reading it again.
  Substituted reread(const corrax::CXPaths& paths, corrax::Matching matching);

  // The leaf a reading makes of `value` read as `rule` (v_name or var).
  const corrax::CXSegment& term_leaf(const corrax::CXSegment& value, std::size_t rule);

  // A new record for the node of the fact `text` built by terms, equal to the one the lexicon
  // would intern for it but not entered there. Such a node is only ever reached through its
  // fact's paths and compared by value; entering each one would cost a key, a probe of the
  // lexicon's largest table and a slot in it, for every derived fact. Lives as long as the
  // reader.
  const corrax::CXSegment& fact_node(std::string_view text);
  corrax::Pool<corrax::CXSegment> fact_nodes{};
  corrax::TextArena fact_texts{};

  // A substitution by terms done lately: the fact it applied to (its node, then its leaves),
  // the places and values, and what it gave. The antecedent a rule waits on is substituted
  // with the same values for every fact that matched it.
  struct Recent {
    static constexpr std::size_t max_leaves = 5;
    std::array<const corrax::CXSegment*, max_leaves + 1> fact{};
    Terms terms;
    corrax::CXPaths paths;
    std::string text;
  };
  // The slot for `paths` with `terms`, and whether it holds that substitution.
  std::pair<Recent*, bool> recent_slot(const corrax::CXPaths& paths, const Terms& terms);
  std::vector<Recent> recent = std::vector<Recent>(64);

  // The names of the nodes that substitute_terms looks at.
  struct Names {
    template <class Rule>
    static corrax::SegmentName of() {
      return corrax::SegmentName::of(FactParser::name(factgrammar::index<Rule>));
    }
    corrax::SegmentName rfact = of<factgrammar::rfact>();
    corrax::SegmentName var = of<factgrammar::var>();
    corrax::SegmentName v_name = of<factgrammar::v_name>();
    corrax::SegmentName blank = of<factgrammar::WHITESPACE>();
  };
  Names names{};

  // Remembers recent segments and path identities, so re-reading costs little.
  corrax::ReadCache cache{};
  // The text of the last substitution, rebuilt in place.
  std::string rebuilt{};
  // The paths of recently read cached texts, by address.
  struct ReadText {
    const char* data = nullptr;
    std::size_t size = 0;
    corrax::CXPaths paths;
    std::optional<Places> places;
  };
  // The slot that holds the reading of `cached`, read now if it is not there.
  ReadText& read_cached(std::string_view cached);
  std::vector<ReadText> read_texts = std::vector<ReadText>(256);
  // Reused by every parse, so that reading a fact allocates no tree. Keep it last.
  corrax::peg::Tree tree{};
};

}  // namespace taxoprobe
