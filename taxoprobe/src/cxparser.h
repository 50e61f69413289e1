// The taxonomy fact language as the fact reader reads it, and the knowledge base's reader.
// The language plugs the fact grammar into the reader, and two shortcuts. A plain fact (terms
// and relation set off by blanks, as told facts and antecedents are written) is read by the
// grammar's own leaf rules in a row, without a parse tree. And past reading again: when every
// replaced variable stands between blanks or the fact's ends and its value reads
// as one name or variable, the rebuilt text parses as the same nodes with those values
// swapped in, so the paths are built from the nodes directly.
// Invariant: a fact read from a text and the same fact reached by substitution have the same
// segments, the lexicon's records, as if both came from parsing the same text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corrax/src/lexicon.h"
#include "corrax/src/matching.h"
#include "corrax/src/path.h"
#include "corrax/src/peg.h"
#include "corrax/src/reader.h"
#include "corrax/src/util/slotcache.h"
#include "taxoprobe/src/factgrammar.h"
#include "taxoprobe/src/stringcache.h"

namespace taxoprobe {

class TaxonomyFacts {
 public:
  // One fact text parsed from the entry rule `fact`.
  static std::optional<corrax::peg::ParseError> parse(std::string_view text,
                                                      corrax::peg::Tree& tree) {
    return FactParser::parse(text, tree);
  }

  // The paths of `text` appended to `paths` when it is a plain fact (see
  // FactParser::read_plain); false, with `paths` untouched, for any other text.
  bool read(std::string_view text, corrax::ReaderCore& reader, corrax::CXPaths& paths) const;

  // Where the variables of a fact stand, when the fact is one the shortcut applies to (every
  // path its rfact node and a leaf, at most five paths, at most two variables): each with its
  // path, its segment and whether it has blanks or an end of the fact on both sides.
  struct Place {
    std::size_t index = 0;
    const corrax::CXSegment* var = nullptr;  // null in a place not taken
    bool set_off = false;
  };
  struct Plan {
    const corrax::CXSegment* top = nullptr;  // the fact's node
    std::array<Place, 2> at{};
    std::size_t size = 0;
    // Learnt by `substitute`: a variable last found to stand for no place. A rule's matchings
    // bind the same keys for each of its facts, so the next matching passes it over at once.
    const corrax::CXSegment* other = nullptr;
  };
  // The plan of a fact; nullopt for any other path list. Places that hold equal variables
  // hold one record, so that a key found at one place by address is found at every place
  // it stands for.
  std::optional<Plan> plan(const corrax::CXPaths& paths) const;

  // Applies `matching` to `paths`, the paths of a fact whose plan is `places`, in place and
  // returns true, for a fact whose rebuilt text is known to read as its nodes with the values
  // swapped in; false when that is not known, `paths` then partly rewritten.
  bool substitute(Plan& places, const corrax::Matching& matching, corrax::ReaderCore& reader,
                  corrax::CXPaths& paths);

 private:
  static constexpr std::size_t max_paths = 5;

  // The path a reading makes of `value` in a subject or object place below the fact node
  // `top`, or null when its text reads as neither v_name nor var, held until the next call;
  // remembered for recent values, which recur in every substitution of the facts they are
  // words of.
  const corrax::CXPath* term_path(const corrax::CXSegment& top, const corrax::CXSegment& value,
                                  corrax::ReaderCore& reader);
  // What term_path gives, worked out and remembered.
  const std::optional<corrax::CXPath>& read_term_path(const corrax::CXSegment& top,
                                                      const corrax::CXSegment& value,
                                                      corrax::ReaderCore& reader);
  // A value under a fact node, by the addresses of their segments.
  struct TermKey {
    const corrax::CXSegment* top = nullptr;
    const corrax::CXSegment* value = nullptr;
    friend bool operator==(const TermKey&, const TermKey&) = default;
  };
  struct TermHash {
    static constexpr bool asks_no_default_key = true;  // the segments are references
    std::uint64_t operator()(const TermKey& key) const {
      // (the fact node is nearly always the one of the language's rule, left to the compare)
      const auto address = reinterpret_cast<std::uintptr_t>(key.value);
      return (address >> 4) ^ (address >> 12);
    }
  };
  corrax::SlotCache<TermKey, std::optional<corrax::CXPath>, 1024, TermHash> term_paths_;

  // The names of the nodes that the shortcuts look at and make.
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
  Names names_{};
};

// The knowledge base's fact reader and its two text caches.
struct CXParser : corrax::Reader<TaxonomyFacts> {
  // A constructor rather than aggregate initialisation, so that containers can emplace one.
  explicit CXParser(corrax::Lexicon& shared) : Reader(shared) {}

  StringCache fact_cache{};     // texts of antecedent facts, consequents and outputs
  StringCache section_cache{};  // texts of conditions and transforms sections
};

}  // namespace taxoprobe
