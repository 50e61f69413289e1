// Answering --ask and --list from the fact set and the record of stored facts.
#include "taxoprobe/src/questions.h"

#include <algorithm>
#include <cstddef>

#include "corrax/src/util/unicode.h"

namespace taxoprobe {
namespace {

// Appends the numbers of the stored facts that answer `question`.
void add_answers(KB& kb, const corrax::CXPaths& question, std::vector<std::size_t>& numbers) {
  const StoredFacts& record = *kb.fact_record();
  for (const corrax::Matching& matching : kb.facts.ask_fact(question).matchings) {
    // the question with the answer's bindings is the stored fact, up to its blanks
    const corrax::Substituted answer = kb.parser.substitute_fact(question, matching);
    if (const std::optional<std::size_t> number = record.number_of(answer.paths)) {
      numbers.push_back(*number);
    }
  }
}

// The texts of the facts `numbers`, in store order, each once.
std::vector<std::string_view> texts_of(const KB& kb, std::vector<std::size_t> numbers) {
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  std::vector<std::string_view> texts;
  texts.reserve(numbers.size());
  for (const std::size_t number : numbers) texts.push_back(kb.fact_record()->text(number));
  return texts;
}

}  // namespace

std::optional<std::string> question_error(std::string_view pattern) {
  corrax::peg::Tree tree;
  if (FactParser::parse(corrax::trim_white_space(pattern), tree)) return "fact pairset";
  return std::nullopt;
}

std::vector<std::string_view> ask(KB& kb, std::string_view pattern) {
  std::vector<std::size_t> numbers;
  add_answers(kb, kb.parser.parse_fact(corrax::trim_white_space(pattern)), numbers);
  return texts_of(kb, std::move(numbers));
}

std::vector<std::string_view> list(KB& kb) {
  std::vector<std::size_t> numbers;
  const StoredFacts& record = *kb.fact_record();
  for (const corrax::CXPaths& shape : record.shapes()) add_answers(kb, shape, numbers);
  numbers.insert(numbers.end(), record.with_variables().begin(), record.with_variables().end());
  return texts_of(kb, std::move(numbers));
}

}  // namespace taxoprobe
