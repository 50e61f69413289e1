// Tests of derivations and absences at the public face: hand-worked derivations checked
// exactly, and every derivation of random knowledge checked by a proof checker of its own,
// which reads the rules' texts itself and trusts nothing the engine recorded but the claims
// it checks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "corrax/include/corrax/corrax.h"
#include "taxoprobe/tests/proof_check.h"

namespace {

using taxoprobe::proof::check;
using taxoprobe::proof::is_variable;
using taxoprobe::proof::normal;

// An engine that records, told texts under their names, and what it stores.
struct Told {
  // The options are filled in by a lambda because the engine takes them when it is built. With
  // others at 0 a fact that comes again is only counted; a higher number also keeps further ways.
  // An empty max_facts is handed on as it is.
  explicit Told(std::uint32_t others = 0, std::optional<std::uint64_t> max_facts = {})
      : engine([&] {
          corrax::Options o;
          o.record_derivations = true;
          o.other_derivations = others;
          o.max_facts = max_facts;
          return o;
        }()) {}
  void tell(const std::string& text, const std::string& source) {
    // The text is kept before the telling, so a telling that throws still leaves it for check(),
    // which the random test relies on. Telling twice under one source would replace the first
    // text, so a source name is to be used once per Told.
    texts[source] = text;
    engine.tell(text, source);
  }
  // Facts go through normal(), so they compare by their words and not by their blanks: "dog  IS1
  // mammal" and "dog IS1 mammal" are one entry.
  std::set<std::string> stored() {
    std::set<std::string> out;
    for (const corrax::Fact& f : engine.facts()) out.insert(normal(f.text));
    return out;
  }
  corrax::Engine engine;
  std::map<std::string, std::string> texts;
};

// --- hand-worked derivations -----------------------------------------------------------

// A derivation written out in full, each way as "FACT <- SOURCE:LINE:COL {bindings} (premises)"
// or "FACT @ SOURCE:LINE:COL", with "+N" after a fact that came N more times and "|" before
// each other way.
std::string written(const corrax::Derivation& d, std::size_t n = 0) {
  // Premises point at other nodes by index, and the text is built by following them from node 0,
  // the explained fact. A node used twice is written out twice, and a cycle would never end here,
  // which is why the forged derivations below go to check() alone.
  const corrax::Derivation::Node& node = d.nodes[n];
  const auto way = [&](const corrax::Derivation::Way& w) {
    const std::string at =
        w.place.source + ":" + std::to_string(w.place.line) + ":" + std::to_string(w.place.column);
    // A told way ends the recursion: its place is all there is to write.
    if (w.told) return " @ " + at;
    std::string out = " <- " + at + " {";
    for (std::size_t i = 0; i < w.bindings.size(); ++i) {
      out += (i ? " " : "") + w.bindings[i].variable + "=" + w.bindings[i].value;
    }
    out += "} (";
    for (std::size_t i = 0; i < w.premises.size(); ++i) {
      // Only the premise's node is written, not the bindings the premise itself carries, so the
      // expected texts say nothing about those. The forgery that changes a premise's binding shows
      // that check() does look at them.
      out += (i ? "; " : "") + written(d, w.premises[i].node);
    }
    return out + ")";
  };
  std::string out =
      node.fact + (node.again ? " +" + std::to_string(node.again) : "") + way(node.way);
  // This holds for every node reached and not just for the first, so a premise with several ways
  // shows them inside the parentheses of the fact it supports.
  for (const corrax::Derivation::Way& w : node.others) out += " |" + way(w);
  return out;
}

constexpr std::string_view closure = "<X> IS1 <Y> -> <Y> IS1 <Z> -> <X> IS1 <Z> ◊";

TEST(Explain, HandWorkedDerivationsComeOutExactly) {
  const struct {
    std::string name;
    std::vector<std::pair<std::string, std::string>> tellings;  // source, text
    // How many further ways to keep. The first two rows tell the same facts: with 0 the second way
    // to a IS1 d shows only as "+1", with 4 it is also written after the "|".
    std::uint32_t others;
    std::string fact;
    // Columns count characters, not bytes: in "a IS1 b ◊ b IS1 c ◊" the second fact is at column
    // 11, though ◊ takes three bytes in UTF-8.
    std::string expected;
  } cases[] = {
      {"a chain: a IS1 d first follows a IS1 c, then again from b IS1 d",
       {{"r", std::string(closure)}, {"f", "a IS1 b ◊\nb IS1 c ◊\nc IS1 d ◊"}},
       0,
       "a IS1 d",
       "a IS1 d +1 <- r:1:1 {<X>=a <Y>=c <Z>=d} (a IS1 c <- r:1:1 {<X>=a <Y>=b <Z>=c} "
       "(a IS1 b @ f:1:1; b IS1 c @ f:2:1); c IS1 d @ f:3:1)"},
      {"a fact derived two ways, both kept",
       {{"r", std::string(closure)}, {"f", "a IS1 b ◊ b IS1 c ◊ c IS1 d ◊"}},
       4,
       "a IS1 d",
       "a IS1 d +1 <- r:1:1 {<X>=a <Y>=c <Z>=d} (a IS1 c <- r:1:1 {<X>=a <Y>=b <Z>=c} "
       "(a IS1 b @ f:1:1; b IS1 c @ f:1:11); c IS1 d @ f:1:21) | <- r:1:1 {<X>=a <Y>=b <Z>=d} "
       "(a IS1 b @ f:1:1; b IS1 d <- r:1:1 {<X>=b <Y>=c <Z>=d} (b IS1 c @ f:1:11; c IS1 d @ "
       "f:1:21))"},
      {"transforms and conditions: counting up to 3",
       {{"r", "<X> IS2 <N> {={ <M> n= <N> + 1 }=} {?{ <M> < 4 }?} -> <X> IS2 <M> ◊"},
        {"f", "  rex IS2 1 ◊"}},
       0,
       "rex IS2 3",
       "rex IS2 3 <- r:1:1 {<X>=rex <N>=2 <M>=3} (rex IS2 2 <- r:1:1 {<X>=rex <N>=1 <M>=2} "
       "(rex IS2 1 @ f:1:3))"},
      {"a transform that replaces a value the antecedent bound",
       {{"r", "<X> IS3 <N> {={ <N> n= <N> * 2 }=} -> <Y> IS5 <X> -> <Y> IS4 <N> ◊"},
        {"f", "a IS3 5 ◊ b IS5 a ◊"}},
       0,
       "b IS4 10",
       "b IS4 10 <- r:1:1 {<X>=a <N>=10 <Y>=b} (a IS3 5 @ f:1:1; b IS5 a @ f:1:11)"},
      {"a rule with an output section next to one that stores",
       {{"r", "<X> IS1 <Y> -> {<{ <Y> IS9 <X> }>} ◊ <X> IS1 <Y> -> <Y> IS8 <X> ◊"},
        {"f", "a IS1 b ◊"}},
       0,
       "b IS8 a",
       "b IS8 a <- r:1:38 {<X>=a <Y>=b} (a IS1 b @ f:1:1)"},
      {"a fact derived, then told",
       {{"r", std::string(closure)}, {"f", "a IS1 b ◊ b IS1 c ◊ a IS1 c ◊"}},
       2,
       "a IS1 c",
       "a IS1 c +1 <- r:1:1 {<X>=a <Y>=b <Z>=c} (a IS1 b @ f:1:1; b IS1 c @ f:1:11) | @ f:1:21"},
      {"a fact told, then derived",
       {{"r", std::string(closure)}, {"f", "a IS1 c ◊"}, {"g", "a IS1 b ◊\n  b IS1 c ◊"}},
       2,
       "a IS1 c",
       "a IS1 c +1 @ f:1:1 | <- r:1:1 {<X>=a <Y>=b <Z>=c} (a IS1 b @ g:1:1; b IS1 c @ g:2:3)"},
      {"a rule set off across sources",
       {{"s1", "dog IS1 mammal ◊"},
        {"s2", "/* pets */\n<X> IS1 mammal -> <X> ISA1 pet ◊"},
        {"s3", "cat IS1 mammal ◊"}},
       0,
       "cat ISA1 pet",
       "cat ISA1 pet <- s2:2:1 {<X>=cat} (cat IS1 mammal @ s3:1:1)"},
  };
  for (const auto& c : cases) {
    Told told(c.others);
    // The order of the tellings is part of the case: a rule must be told no later than the facts
    // meant to set it off, and told order decides which way comes first and which are the others.
    for (const auto& [source, text] : c.tellings) told.tell(text, source);
    const std::optional<corrax::Derivation> d = told.engine.explain(c.fact);
    ASSERT_TRUE(d) << c.name;
    EXPECT_EQ(written(*d), c.expected) << c.name;
    // The exact text and the checker are tested against each other: a checker that refused a
    // derivation worked out by hand would fail here, while the next test makes sure that it does
    // not accept everything.
    EXPECT_THAT(check(*d, told.stored(), told.texts), ::testing::IsEmpty()) << c.name;
  }
}

// The checker must refuse what is not a proof: each forgery of a true derivation is caught.
TEST(Explain, TheCheckerRefusesForgedDerivations) {
  Told told;
  told.tell(std::string(closure), "r");
  told.tell("a IS1 b ◊ b IS1 c ◊ c IS1 d ◊", "f");
  // The forgeries reach into nodes by index and so lean on the order explain() lists them in: 0 is
  // a IS1 d, 1 has to be a derived fact and 2 a told one.
  const corrax::Derivation good = *told.engine.explain("a IS1 d");
  ASSERT_THAT(check(good, told.stored(), told.texts), ::testing::IsEmpty());
  const std::vector<std::pair<std::string, void (*)(corrax::Derivation&)>> forgeries = {
      {"premises swapped",
       [](corrax::Derivation& d) {
         // With <X>=a, <Y>=c and <Z>=d the first antecedent reads a IS1 c; after the swap its
         // premise is c IS1 d, which does not fit.
         std::swap(d.nodes[0].way.premises[0].node, d.nodes[0].way.premises[1].node);
       }},
      {"a binding changed", [](corrax::Derivation& d) { d.nodes[0].way.bindings[2].value = "c"; }},
      {"a premise's binding changed",
       [](corrax::Derivation& d) { d.nodes[0].way.premises[1].bindings[0].value = "b"; }},
      {"a derived fact passed for told",
       [](corrax::Derivation& d) { d.nodes[1].way = d.nodes[2].way; }},
      {"a told fact misplaced", [](corrax::Derivation& d) { d.nodes[2].way.place.line = 2; }},
      {"a premise that is not stored", [](corrax::Derivation& d) { d.nodes[2].fact = "c IS1 e"; }},
      {"a cycle", [](corrax::Derivation& d) { d.nodes[1].way.premises[0].node = 0; }},
  };
  for (const auto& [name, forge] : forgeries) {
    // Each forgery starts from a fresh copy, so it must be caught by itself and not through the
    // damage done by an earlier one.
    corrax::Derivation d = good;
    forge(d);
    EXPECT_THAT(check(d, told.stored(), told.texts), ::testing::Not(::testing::IsEmpty())) << name;
  }
}

// The checker reads facts as the fact grammar does: a name takes every letter and digit, and
// only the second word may end where a relation does.
TEST(Explain, TheCheckerReadsTheWordsOfAFactAsTheGrammarDoes) {
  const struct {
    std::string fact;
    std::string words;
  } cases[] = {{"dog  IS1 mammal", "dog IS1 mammal"},
               {"dog IS1ot", "dog IS1 ot"},
               {"IS1dog IS1 mammal", "IS1dog IS1 mammal"},
               {"dog IS1 IS2cat", "dog IS1 IS2cat"},
               {"<X>IS1 <Y>", "<X> IS1 <Y>"}};
  for (const auto& c : cases) EXPECT_EQ(normal(c.fact), c.words) << c.fact;
  // told to an engine, such a fact explains and checks
  const std::string rules = "<X> IS1 mammal -> <X> ISA1 pet \u25CA";
  corrax::Options options;
  options.record_derivations = true;
  corrax::Engine engine(options);
  engine.tell(rules, "s0");
  engine.tell("IS1dog IS1 mammal \u25CA", "s1");
  // The first rule word is a variable, so IS1dog must be bound whole; a reader that split it after
  // IS1 would find neither the premise nor this fact.
  const std::optional<corrax::Derivation> d = engine.explain("IS1dog ISA1 pet");
  ASSERT_TRUE(d);
  std::set<std::string> stored;
  for (const corrax::Fact& f : engine.facts()) stored.insert(normal(f.text));
  EXPECT_THAT(check(*d, stored, {{"s0", rules}, {"s1", "IS1dog IS1 mammal \u25CA"}}),
              ::testing::IsEmpty());
  // and it reads a transform written without a blank after its operator, which replaces a
  // value the antecedent bound
  const std::string counting =
      "<X> IS2 <N> {={ <N> n=<N> + 1 }=} {?{ <N> < 4 }?} -> <X> IS2 <N> \u25CA";
  corrax::Engine counter(options);
  counter.tell(counting + " rex IS2 1 \u25CA", "s0");
  std::set<std::string> counted;
  for (const corrax::Fact& f : counter.facts()) counted.insert(normal(f.text));
  // From 1 the rule stores 2 and then 3, and stops as 4 < 4 is false. In the last step the
  // antecedent matched <N>=2 while the consequent uses <N>=3, so the checker has to tell the value
  // before the transform from the one after it.
  const std::optional<corrax::Derivation> three = counter.explain("rex IS2 3");
  ASSERT_TRUE(three);
  EXPECT_THAT(check(*three, counted, {{"s0", counting + " rex IS2 1 \u25CA"}}),
              ::testing::IsEmpty());
}

TEST(Explain, AFactThatIsNotStoredHasNoDerivationAndOnlyARecordingEngineExplains) {
  Told told;
  told.tell("<X> IS1 <Y> -> {<{ <Y> IS9 <X> }>} ◊ a IS1 b ◊", "r");
  // An output section hands its fact out without storing it, so there is nothing to explain, and
  // the answer is an empty optional and not an error.
  EXPECT_FALSE(told.engine.explain("b IS9 a"));
  EXPECT_TRUE(told.engine.explain("  a IS1 b "));
  // A question that is no fact at all throws, unlike a well-formed fact that is not stored. Blanks
  // around a fact, as in the line before, do no harm.
  EXPECT_THROW(told.engine.explain("a HAS1 b"), corrax::Error);
  corrax::Engine plain;
  EXPECT_THROW(plain.explain("a IS1 b"), std::logic_error);
}

// A fact that appears many times in one derivation is one node: a ladder where each rung
// derives from the two before it has as many nodes as facts, however many paths it has.
TEST(Explain, EachFactIsOneNodeHoweverOftenItIsUsed) {
  Told told;
  // The second rule derives every IS2 fact again from itself. Such a repeat must not take the
  // place of the first way, or the derivation would run in a circle.
  told.tell("<A> IS1 <B> -> <B> IS1 <C> -> <A> IS2 <C> ◊ <A> IS2 <B> -> <A> IS2 <B> ◊", "r");
  std::string facts;
  constexpr int rungs = 60;
  for (int i = 0; i < rungs; ++i)
    facts += "n" + std::to_string(i) + " IS1 n" + std::to_string(i + 1) + " ◊ ";
  told.tell(facts, "f");
  told.tell("<A> IS2 <B> -> <B> IS2 <C> -> <A> IS3 <C> ◊ n0 IS2 n1 ◊", "g");
  const std::optional<corrax::Derivation> d = told.engine.explain("n0 IS2 n2");
  ASSERT_TRUE(d);
  // The three are n0 IS2 n2, n0 IS1 n1 and n1 IS1 n2. The other links of the chain and what was
  // told later play no part in this fact.
  EXPECT_EQ(d->nodes.size(), 3u);
  EXPECT_THAT(check(*d, told.stored(), told.texts), ::testing::IsEmpty());
}

// --- absences --------------------------------------------------------------------------

TEST(WhyNot, NamesEachRuleThatCouldGiveTheFactAndHowFarItGot) {
  using Stop = corrax::Absence::Stop;
  // The fact asked about fills in the consequent first, and the antecedents are then tried in
  // order. For a IS1 z that gives <X>=a and <Z>=z; a IS1 b binds <Y>=b, and the search stops at b
  // IS1 z.
  const struct {
    std::string name;
    std::vector<std::pair<std::string, std::string>> tellings;
    std::string fact;
    std::vector<Stop> stops;  // of each rule, in the order told
    // One entry per stop. What it holds depends on the stop: the antecedent with its known values
    // filled in, the condition as written, the consequent the transforms led to, or the fact that
    // was told before the rule.
    std::vector<std::string> patterns;
  } cases[] = {
      {"the second antecedent finds nothing",
       {{"r", std::string(closure)}, {"f", "a IS1 b ◊"}},
       "a IS1 z",
       {Stop::antecedent},
       {"b IS1 z"}},
      {"the first antecedent finds nothing",
       {{"r", std::string(closure)}, {"f", "a IS1 b ◊"}},
       "q IS1 z",
       {Stop::antecedent},
       {"q IS1 <Y>"}},
      {"a condition is false",
       {{"r", "<X> IS2 <N> {?{ <N> > 5 }?} -> <X> ISA2 old ◊"}, {"f", "rex IS2 3 ◊"}},
       "rex ISA2 old",
       {Stop::condition},
       {"<N> > 5"}},
      {"a condition fails on a word",
       {{"r", "<X> IS2 <N> {?{ <N> > 5 }?} -> <X> ISA2 old ◊"}, {"f", "rex IS2 3 ◊"}},
       "tom ISA2 old",
       {Stop::antecedent},
       {"tom IS2 <N>"}},
      {"transforms compute another value",
       {{"r", "<X> IS2 <N> {={ <M> n= <N> + 1 }=} -> <X> IS3 <M> ◊"}, {"f", "rex IS2 3 ◊"}},
       "rex IS3 9",
       {Stop::consequent},
       {"rex IS3 4"}},
      {"facts told before the rule never set it off",
       {{"f", "dog IS1 mammal ◊"}, {"r", "<X> IS1 mammal -> <X> ISA1 pet ◊"}},
       "dog ISA1 pet",
       {Stop::told_after},
       {"dog IS1 mammal"}},
      {"two rules, and an output section that gives nothing",
       {{"r",
         "<X> IS1 <Y> -> {<{ <X> IS7 <Y> }>} ◊ <X> IS5 <Y> -> <X> IS7 <Y> ◊ "
         "<X> IS6 <Y> -> <Y> IS6 <Z> -> <X> IS7 <Z> ◊"},
        {"f", "a IS1 b ◊ a IS6 c ◊"}},
       "a IS7 b",
       {Stop::antecedent, Stop::antecedent},
       {"a IS5 b", "c IS6 b"}},
  };
  for (const auto& c : cases) {
    // A plain engine will do: why_not() needs no recorded derivations, while explain() throws
    // without them.
    corrax::Engine engine;
    for (const auto& [source, text] : c.tellings) engine.tell(text, source);
    const corrax::Absence a = engine.why_not(c.fact);
    EXPECT_FALSE(a.stored) << c.name;
    // Rules that could not store the fact are not listed: the last row tells three rules, and the
    // one with only an output section is missing from the two expected. The assertion also guards
    // the indexing below.
    ASSERT_EQ(a.rules.size(), c.stops.size()) << c.name;
    for (std::size_t i = 0; i < a.rules.size(); ++i) {
      EXPECT_EQ(a.rules[i].stop, c.stops[i]) << c.name << " #" << i;
      EXPECT_EQ(a.rules[i].pattern, c.patterns[i]) << c.name << " #" << i;
    }
  }
  corrax::Engine engine;
  engine.tell("a IS1 b ◊");
  EXPECT_TRUE(engine.why_not("a IS1 b").stored);
  // With no rules told, the absence has an empty list and is no error.
  EXPECT_TRUE(engine.why_not("a IS1 c").rules.empty());
}

// --- random knowledge ------------------------------------------------------------------

// Random rules over three relations and a few names and numbers: chains of one to three
// antecedents whose variables link up, some with transforms (some replacing a bound value)
// and conditions; random facts told over several sources, rules and facts mixed.
class RandomKnowledge {
 public:
  explicit RandomKnowledge(unsigned seed) : random_(seed) {}

  std::string rule() {
    const std::vector<std::string> vars = {"<X>", "<Y>", "<Z>", "<N>"};
    const int n = pick(1, 3);
    // The variables that have a value so far, each once. Consequents draw from this list alone, so
    // they never hold a variable that no antecedent or transform bound.
    std::vector<std::string> bound;
    std::string text;
    for (int i = 0; i < n; ++i) {
      // The test for an empty list has to come first, since pick() must not be given a high below
      // its low. The subject is always a variable, so the list is no longer empty after the first
      // antecedent.
      const std::string s = bound.empty() || pick(0, 2) == 0
                                ? vars[pick(0, 2)]
                                : bound[pick(0, static_cast<int>(bound.size()) - 1)];
      const std::string o = pick(0, 3) == 0 ? word() : vars[pick(0, 3)];
      text += s + " IS" + std::to_string(pick(1, 3)) + " " + o;
      for (const std::string& v : {s, o}) {
        if (is_variable(v) && std::find(bound.begin(), bound.end(), v) == bound.end())
          bound.push_back(v);
      }
      // <N> may have been bound by an earlier antecedent, so a later one can carry a transform or
      // condition on it too. It may also match a name such as c, and arithmetic on that ends the
      // telling with an error the test allows for.
      const bool has_n = std::find(bound.begin(), bound.end(), "<N>") != bound.end();
      if (has_n && pick(0, 2) == 0) {
        text += pick(0, 1) ? " {={ <N> n= <N> + 1 }=}" : " {={ <M> n= <N> * 2 }=}";
        if (text.find("<M> n=") != std::string::npos &&
            std::find(bound.begin(), bound.end(), "<M>") == bound.end())
          bound.push_back("<M>");
      }
      if (has_n && pick(0, 2) == 0) text += " {?{ <N> < 6 }?}";
      text += " -> ";
    }
    const int consequents = pick(1, 2);
    for (int c = 0; c < consequents; ++c) {
      if (c) text += " ; ";
      text += bound[pick(0, static_cast<int>(bound.size()) - 1)] + " IS" +
              std::to_string(pick(1, 3)) + " " + bound[pick(0, static_cast<int>(bound.size()) - 1)];
    }
    return text + " ◊";
  }

  std::string fact() {
    // The draws are operands of +, whose order of evaluation C++ leaves open, so one seed may give
    // different knowledge under another compiler.
    return word() + " IS" + std::to_string(pick(1, 3)) + " " +
           (pick(0, 1) ? word() : std::to_string(pick(0, 7))) + " ◊";
  }

  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

 private:
  // Five names are few enough for facts to share words, without which chained antecedents would
  // seldom match.
  std::string word() { return std::string(1, static_cast<char>('a' + pick(0, 4))); }
  std::mt19937 random_;
};

TEST(Explain, EveryDerivationOfRandomKnowledgeChecks) {
  std::size_t derived = 0, explained = 0;
  for (unsigned seed = 1; seed <= 150; ++seed) {
    RandomKnowledge k(seed);
    // The budget of 400 facts ends rules that feed themselves, such as one that adds 1 to <N> and
    // stores the result under the relation it reads.
    Told told(3, 400);
    try {
      for (int t = 0; t < 4; ++t) {
        std::string text;
        const int sentences = k.pick(2, 8);
        for (int s = 0; s < sentences; ++s)
          text += (k.pick(0, 2) == 0 ? k.rule() : k.fact()) + (k.pick(0, 1) ? "\n" : " ");
        // Each telling gets a source name of its own, so Told keeps all the texts. The try stands
        // around the whole loop: the first failing telling is also the last for this seed.
        told.tell(text, "s" + std::to_string(t));
      }
    } catch (const corrax::Error& e) {
      // conditions on words and the fact budget end a telling: what it stored still checks
      ASSERT_TRUE(e.kind() == corrax::ErrorKind::condition ||
                  e.kind() == corrax::ErrorKind::transform ||
                  e.kind() == corrax::ErrorKind::fact_limit || e.kind() == corrax::ErrorKind::fact)
          << e.what();
    }
    const std::set<std::string> stored = told.stored();
    for (const corrax::Fact& f : told.engine.facts()) {
      const std::optional<corrax::Derivation> d = told.engine.explain(f.text);
      ASSERT_TRUE(d) << f.text;
      ++explained;
      // Node 0 is the explained fact itself, so this counts the facts whose first way was a rule.
      if (!d->nodes[0].way.told) ++derived;
      const std::vector<std::string> faults = check(*d, stored, told.texts);
      ASSERT_THAT(faults, ::testing::IsEmpty()) << "seed " << seed << ", " << f.text;
    }
  }
  // the generator must make knowledge that derives, or the check proves little
  EXPECT_GT(derived, explained / 4) << derived << " of " << explained;
}

}  // namespace
