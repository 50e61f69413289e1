// Tells any text: the knowledge grammar cuts it into sentences, and every fact of it, told
// or in a rule, is read by the fact reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corrax/src/kparser.h"
#include "corrax/src/lexicon.h"
#include "corrax/src/unicode.h"
#include "fuzz/harness.h"
#include "taxoprobe/src/cxparser.h"

namespace {

using corrax::KRule;
using corrax::peg::Node;

void read_facts(taxoprobe::CXParser& reader, Node node) {
  if (node.is(KRule::fact)) {
    (void)reader.parse_fact(node.text());
    return;
  }
  for (Node child : node.children()) read_facts(reader, child);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return corrax::fuzz::run_input(data, size, [](std::string_view text) {
    corrax::peg::Tree tree;
    if (auto error = corrax::KParser::parse(corrax::trim_white_space(text), tree)) {
      corrax::fatal("Parsing problem! " + corrax::peg::to_string(*error));
    }
    corrax::Lexicon lexicon;
    taxoprobe::CXParser reader{lexicon};
    read_facts(reader, tree.top().front());
  });
}
