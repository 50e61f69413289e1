// The benchmark's generated sentences and its batch and total lines.
#include "taxoprobe/src/driver.h"

#include <charconv>
#include <cstring>
#include <numeric>
#include <string>

#include "corrax/src/util/numtext.h"

namespace taxoprobe {
namespace {

// Every piece of a text lies at the start of `room` bytes, so that it is copied as whole
// words of a fixed size, and the text goes on after its own bytes.
constexpr std::size_t room = 24;
struct Piece {
  std::array<char, room> bytes;
  std::size_t size;
};

constexpr Piece piece(std::string_view text) {
  Piece p{};
  for (std::size_t i = 0; i < text.size(); ++i) p.bytes[i] = text[i];
  p.size = text.size();
  return p;
}

constexpr std::array<Piece, 5> class_names = {piece("thing"), piece("animal"), piece("mammal"),
                                              piece("primate"), piece("human")};

// Writes `bytes`, `size` of them and room after, at `out`; returns where the text goes on.
char* put(char* out, const char* bytes, std::size_t size) {
  std::memcpy(out, bytes, room);
  return out + size;
}
char* put(char* out, const Piece& piece) { return put(out, piece.bytes.data(), piece.size); }

}  // namespace

void TextGen::write_digits(std::uint64_t n) {
  static_assert(sizeof(digits_) >= room);
  if (n == digits_of_) return;
  digit_count_ = static_cast<std::size_t>(
      std::to_chars(digits_.data(), digits_.data() + digits_.size(), n).ptr - digits_.data());
  digits_of_ = n;
}

char* TextGen::put_digits(char* out) const { return put(out, digits_.data(), digit_count_); }

std::string_view TextGen::inheritance_rule(std::uint64_t n) { return rule(n, true); }

std::string_view TextGen::transitivity_rule(std::uint64_t n) { return rule(n, false); }

std::string_view TextGen::rule(std::uint64_t n, bool inheritance) {
  // the two rules differ in the relation of their first antecedent and their consequent
  static constexpr Piece first[] = {piece("<X0> IS"), piece("<X0> ISA")};
  static constexpr Piece second = piece(" <X1> -> <X1> IS");
  static constexpr Piece third[] = {piece(" <X2> -> <X0> IS"), piece(" <X2> -> <X0> ISA")};
  static constexpr Piece last = piece(" <X2> \u25CA");
  write_digits(n);
  char* out = put(text_.data(), first[inheritance]);
  out = put(put_digits(out), second);
  out = put(put_digits(out), third[inheritance]);
  out = put(put_digits(out), last);
  return {text_.data(), static_cast<std::size_t>(out - text_.data())};
}

std::string_view TextGen::class_fact(std::size_t k, std::uint64_t n) {
  static constexpr Piece is = piece(" IS");
  static constexpr Piece blank = piece(" ");
  static constexpr Piece last = piece(" \u25CA");
  write_digits(n);
  // each class is a subclass of the one before it in the list
  char* out = put(put(text_.data(), class_names[k]), is);
  out = put(put_digits(out), blank);
  out = put(put(out, class_names[k - 1]), last);
  return {text_.data(), static_cast<std::size_t>(out - text_.data())};
}

std::string_view TextGen::member_fact(std::uint64_t j, std::uint64_t n) {
  static constexpr Piece isa = piece(" ISA");
  static constexpr Piece blank = piece(" ");
  static constexpr Piece last = piece(" \u25CA");
  const Piece& name = class_names[j % class_names.size()];
  write_digits(n);
  char* out = put(text_.data(), name);
  out = std::to_chars(out, out + 20, j).ptr;
  out = put(put_digits(out), isa);
  out = put(put_digits(out), blank);
  out = put(put(out, name), last);
  return {text_.data(), static_cast<std::size_t>(out - text_.data())};
}

bool takes_batch(const Opt& opt, std::uint64_t i) {
  return opt.samples != 0 && (i % opt.report == 0 || i + 1 == opt.rules);
}

void write_batch_line(Output& out, std::uint64_t n, std::uint64_t facts,
                      const std::array<double, batch_iterations>& rule_micros,
                      const std::array<double, batch_iterations>& fact_micros) {
  constexpr double iterations = batch_iterations;
  // sums run in list order, so the result does not depend on the summation's grouping
  const double rule_mean =
      std::accumulate(rule_micros.begin(), rule_micros.end(), 0.0) / iterations;
  const double fact_mean =
      std::accumulate(fact_micros.begin(), fact_micros.end(), 0.0) / iterations;
  const double rule_ms = rule_mean / 2000.0;
  const double fact_ms = fact_mean / (static_cast<double>(facts + 4) * 1000.0);
  out.print("{} {} {} {}\n", 2 * n, corrax::write_number(rule_ms), n * (facts + 4),
            corrax::write_number(fact_ms));
  out.send();
}

void write_total(Output& out, double micros) {
  out.print("total time: {}\n", corrax::write_number(micros / 1'000'000.0));
  out.send();
}

}  // namespace taxoprobe
