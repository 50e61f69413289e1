// Tests of the public face: tellings that fail come back as errors with their place, the
// engine goes on after one, questions and checks, callbacks, engines that share nothing, a
// source told piece by piece with places counted from the line a piece begins on, and a
// telling stopped from outside by interrupt().
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "corrax/include/corrax/corrax.h"
#include "taxoprobe/tests/run_program.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> texts_of(const std::vector<corrax::Fact>& facts) {
  std::vector<std::string> texts;
  for (const corrax::Fact& fact : facts) texts.push_back(fact.text);
  return texts;
}

constexpr std::string_view closure = "<X> IS1 <Y> -> <Y> IS1 <Z> -> <X> IS1 <Z> ◊";

// What a failing telling gives back: its kind, its place, what was told and the facts it
// stored; then the engine must go on as a fresh engine told the good texts and the facts the
// failed telling stored.
TEST(Engine, EveryKindOfFailingTellingComesBackWithItsPlace) {
  // a transform nested too deep to parse
  const std::string deep =
      "<X> IS1 <Y> {={ <M> n= " + std::string(2000, '(') + "1 }=} -> <X> IS2 <M> ◊";
  const struct {
    std::string_view rules;  // told first, as "rules.kb"
    std::string_view text;   // the failing telling, as "bad.kb"
    corrax::ErrorKind kind;
    std::string_view source;
    std::uint32_t line, column;
    corrax::Sentence sentence;
    std::string_view message_start;
    std::uint64_t stored;
    std::uint64_t max_facts;
  } cases[] = {
      {closure, "a IS1 b ◊\nb IS1 c", corrax::ErrorKind::knowledge_grammar, "bad.kb", 2, 1,
       corrax::Sentence::none, "Parsing problem!  --> bad.kb:2:1", 0, 0},
      {closure, "a IS1 b ◊\n\nb HAS1 c ◊ c IS1 d ◊", corrax::ErrorKind::fact, "bad.kb", 3, 1,
       corrax::Sentence::fact, "fact pairset", 1, 0},
      {"<X> IS1 <N> {?{ <N> > 3 }?} -> <X> IS2 <N> ◊", "a IS1 b ◊ c IS1 x ◊",
       corrax::ErrorKind::condition, "rules.kb", 1, 1, corrax::Sentence::rule,
       "This does not seem like a number: \"b\"", 1, 0},
      {"<X> IS1 <N> {={ <M> n= <N> + 1 }=} -> <X> IS2 <M> ◊", "a IS1 b ◊",
       corrax::ErrorKind::transform, "rules.kb", 1, 1, corrax::Sentence::rule,
       "This do not seem like a number: \"b\"", 1, 0},
      {deep, "a IS1 b ◊", corrax::ErrorKind::nesting, "rules.kb", 1, 1, corrax::Sentence::rule,
       "nesting too deep", 1, 0},
      {"<X> IS2 <N> {={ <M> n= <N> + 1 }=} -> <X> IS2 <M> ◊", "a IS2 1 ◊",
       corrax::ErrorKind::fact_limit, "rules.kb", 1, 1, corrax::Sentence::rule,
       "fact limit reached: more than 5 facts would be stored", 5, 5},
  };
  for (const auto& c : cases) {
    const std::string_view text = c.text;
    corrax::Options options;
    if (c.max_facts != 0) options.max_facts = c.max_facts;
    corrax::Engine engine(options);
    engine.tell(c.rules, "rules.kb");
    try {
      engine.tell(text, "bad.kb");
      ADD_FAILURE() << text << " told without an error";
      continue;
    } catch (const corrax::Error& e) {
      EXPECT_EQ(e.kind(), c.kind) << text;
      EXPECT_EQ(e.place().source, c.source) << text;
      EXPECT_EQ(e.place().line, c.line) << text;
      EXPECT_EQ(e.place().column, c.column) << text;
      EXPECT_EQ(e.sentence_kind(), c.sentence) << text;
      EXPECT_THAT(e.message(), StartsWith(std::string(c.message_start))) << text;
      EXPECT_EQ(e.stored_facts(), c.stored) << text;
      EXPECT_EQ(engine.stored_facts(), c.stored) << text;
    }
    if (c.kind == corrax::ErrorKind::fact_limit) {
      // a budget spent stays spent: questions work, a fact more fails again
      EXPECT_EQ(engine.ask("a IS2 <N>").size(), c.stored) << text;
      EXPECT_THROW(engine.tell("p IS5 q ◊"), corrax::Error) << text;
      continue;
    }
    // the engine goes on, as a fresh one told the facts it stored and the rules after them
    std::string stored;
    for (const corrax::Fact& fact : engine.facts()) stored += fact.text + " ◊ ";
    corrax::Engine fresh;
    if (!stored.empty()) fresh.tell(stored);
    fresh.tell(c.rules);
    const std::string more_rules = "<X> IS5 <Y> -> <Y> IS5 <Z> -> <X> IS5 <Z> ◊";
    const std::string more_facts = "p IS5 q ◊ q IS5 r ◊";
    for (corrax::Engine* e : {&engine, &fresh}) {
      e->tell(more_rules);
      e->tell(more_facts);
    }
    EXPECT_EQ(texts_of(engine.facts()), texts_of(fresh.facts())) << text;
    EXPECT_THAT(texts_of(engine.ask("p IS5 <Y>")), ElementsAre("p IS5 q", "p IS5 r")) << text;
  }
}

TEST(Engine, BudgetsOfStepsAndMemoryFailWithTheirKindAndLeaveTheEngineUsable) {
  corrax::Options steps;
  steps.max_steps = 50;
  // the memory in use is the process's: the budget leaves this test's own room
  corrax::Options memory;
  const struct mallinfo2 heap = mallinfo2();
  memory.max_memory = heap.uordblks + heap.hblkhd + (std::size_t{64} << 20);
  const struct {
    corrax::Options options;
    std::string_view rule;
    corrax::ErrorKind kind;
    std::string_view message;
  } cases[] = {
      {steps, "<X> IS2 <N> {={ <M> n= <N> + 1 }=} -> <X> IS2 <M> ◊", corrax::ErrorKind::step_limit,
       "step limit reached: more than 50 steps in one telling"},
      {memory, "<X> IS2 <S> {={ <T> s= concat <S> <S> }=} -> <X> IS2 <T> ◊",
       corrax::ErrorKind::memory_limit, "memory limit reached: a text of "},
  };
  for (const auto& c : cases) {
    corrax::Engine engine(c.options);
    engine.tell(c.rule, "rules.kb");
    try {
      engine.tell("a IS2 12 ◊");
      ADD_FAILURE() << c.rule << " told without an error";
    } catch (const corrax::Error& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.rule;
      EXPECT_THAT(e.message(), StartsWith(std::string(c.message))) << c.rule;
      EXPECT_EQ(e.place().source, "rules.kb") << c.rule;
      EXPECT_GT(e.stored_facts(), 1u) << c.rule;
    }
    // the budget is the telling's: the next one starts afresh
    engine.tell("p IS1 q ◊");
    EXPECT_EQ(engine.ask("p IS1 <Y>").size(), 1u) << c.rule;
  }
}

TEST(Engine, AFiringRuleIsPlacedWhereItWasToldAndNamesTheFactThatSetItOff) {
  corrax::Engine engine;
  engine.tell("a IS1 b ◊", "facts.kb");
  engine.tell("\n<X> IS1 <Y> -> <Y> IS2 <Z> {?{ <Z> > 1 }?} -> <X> IS3 <Z> ◊", "rules.kb");
  try {
    engine.tell("b IS1 c ◊ c IS2 d ◊", "more.kb");
    FAIL() << "told without an error";
  } catch (const corrax::Error& e) {
    EXPECT_EQ(e.place().source, "rules.kb");
    EXPECT_EQ(e.place().line, 2u);
    EXPECT_EQ(e.sentence(), "<X> IS1 <Y> -> <Y> IS2 <Z> {?{ <Z> > 1 }?} -> <X> IS3 <Z> ◊");
    EXPECT_EQ(e.set_off_by(), "c IS2 d");
    EXPECT_THAT(std::string(e.what()),
                StartsWith("rules.kb:2:1: in the rule \"<X> IS1 <Y> -> <Y> IS2 <Z> {?{ <Z> > 1 "
                           "}?} -> <X> IS3 <Z> ◊\", set off by the fact \"c IS2 d\":\n"));
  }
}

// A question is answered by every stored fact it unifies with: a variable on either side
// matches anything, the same variable of one fact the same value or variable throughout, and
// the question's variables are not the fact's. Answers come in store order, as stored.
TEST(Engine, AnswersWithEveryStoredFactThatUnifiesWithTheQuestion) {
  corrax::Engine engine;
  // stored in this order: a IS1 b, a IS2 <Zz> (derived), a IS2 c, <A> IS3 <A>, <B> IS3 b,
  // d IS3 d, <X> IS4 e
  engine.tell("<X> IS1 <Y> -> <X> IS2 <Zz> ◊");
  engine.tell("a IS1 b ◊ a IS2 c ◊ <A> IS3 <A> ◊ <B> IS3 b ◊ d IS3 d ◊ <X> IS4 e ◊");
  const struct {
    std::string_view pattern;
    std::vector<std::string> answers;
  } cases[] = {
      {"a IS2 <Q>", {"a IS2 <Zz>", "a IS2 c"}},
      {"a IS2 <Zz>", {"a IS2 <Zz>", "a IS2 c"}},
      {"a IS2 b", {"a IS2 <Zz>"}},
      {"a IS2 c", {"a IS2 <Zz>", "a IS2 c"}},
      {"b IS2 c", {}},
      {"<Q> IS2 <Q>", {"a IS2 <Zz>"}},
      {"<P> IS2 <Q>", {"a IS2 <Zz>", "a IS2 c"}},
      // a fact's variable twice: one value
      {"x IS3 y", {}},
      {"b IS3 b", {"<A> IS3 <A>", "<B> IS3 b"}},
      {"<P> IS3 c", {"<A> IS3 <A>"}},
      {"<P> IS3 <P>", {"<A> IS3 <A>", "<B> IS3 b", "d IS3 d"}},
      {"<P> IS3 <Q>", {"<A> IS3 <A>", "<B> IS3 b", "d IS3 d"}},
      // the question's <X> and the fact's are two variables
      {"<X> IS4 <X>", {"<X> IS4 e"}},
      {"f IS4 <X>", {"<X> IS4 e"}},
      {"e IS4 f", {}},
      // a variable does not stand for a relation
      {"a IS5 <Q>", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(texts_of(engine.ask(c.pattern)), c.answers) << c.pattern;
  }
}

TEST(Engine, AnswersQuestionsInStoreOrderWithTheirWords) {
  corrax::Engine engine;
  engine.tell(closure);
  engine.tell("dog IS1 mammal ◊ cat IS1 mammal ◊ mammal IS1 animal ◊");
  EXPECT_THAT(texts_of(engine.ask("<X> IS1 animal")),
              ElementsAre("mammal IS1 animal", "dog IS1 animal", "cat IS1 animal"));
  const std::vector<corrax::Fact> dog = engine.ask(" dog IS1 <Y> ");
  ASSERT_EQ(dog.size(), 2u);
  EXPECT_EQ(dog[1], (corrax::Fact{"dog IS1 animal", "dog", "IS1", "animal"}));
  EXPECT_EQ(engine.stored_facts(), 5u);
  EXPECT_EQ(engine.facts().size(), 5u);
  EXPECT_TRUE(engine.ask("dog IS2 <Y>").empty());
  try {
    engine.ask("dog IS1 mammal ◊");
    FAIL() << "a pattern with its terminator was asked";
  } catch (const corrax::Error& e) {
    EXPECT_EQ(e.kind(), corrax::ErrorKind::fact);
    EXPECT_EQ(e.message(), "fact pairset");
  }
}

// The list is every stored fact once, in store order, as first written, with its three words
// however the fact is written: checked against the facts the engine announces as it stores
// them, and against the words each row expects.
TEST(Engine, ListsEveryStoredFactOnceWithItsWords) {
  const struct {
    std::vector<std::string_view> tellings;
    std::vector<corrax::Fact> listed;
  } cases[] = {
      // derived facts come after the told ones that set them off
      {{closure, "a IS1 b ◊ b IS1 c ◊ c IS1 d ◊"},
       {{"a IS1 b", "a", "IS1", "b"},
        {"b IS1 c", "b", "IS1", "c"},
        {"a IS1 c", "a", "IS1", "c"},
        {"c IS1 d", "c", "IS1", "d"},
        {"b IS1 d", "b", "IS1", "d"},
        {"a IS1 d", "a", "IS1", "d"}}},
      // told twice, and again with other blanks: listed once, as first written
      {{"a  IS1\tb ◊ a IS1 b ◊", "a IS1 b ◊ a\nIS1 b ◊"}, {{"a  IS1\tb", "a", "IS1", "b"}}},
      // written without blanks or with every kind of blank, words all the same
      {{"<X>IS1<Y> ◊ <A> ISA22\r\n b ◊ x1 IS3 <Zz> ◊"},
       {{"<X>IS1<Y>", "<X>", "IS1", "<Y>"},
        {"<A> ISA22\r\n b", "<A>", "ISA22", "b"},
        {"x1 IS3 <Zz>", "x1", "IS3", "<Zz>"}}},
      // the first fact of a relation written without blanks, then others of that relation:
      // they are listed as written, never rebuilt in the first one's form ("bIS1b")
      {{"<Q>IS1<Q> ◊ b IS1 b ◊ c IS1 d ◊"},
       {{"<Q>IS1<Q>", "<Q>", "IS1", "<Q>"},
        {"b IS1 b", "b", "IS1", "b"},
        {"c IS1 d", "c", "IS1", "d"}}},
      // a fact with variables, then one it answers, then one that answers it (not stored)
      {{"a IS2 <Q> ◊ a IS2 b ◊ a IS2 <R> ◊ <P> IS2 c ◊"},
       {{"a IS2 <Q>", "a", "IS2", "<Q>"},
        {"a IS2 b", "a", "IS2", "b"},
        {"<P> IS2 c", "<P>", "IS2", "c"}}},
      // a consequent with a variable no antecedent binds, and what it derives again
      {{"<X> IS1 <Y> -> <X> IS2 <Zz> ◊", "a IS1 b ◊ a IS1 c ◊ d IS1 e ◊"},
       {{"a IS1 b", "a", "IS1", "b"},
        {"a IS2 <Zz>", "a", "IS2", "<Zz>"},
        {"a IS1 c", "a", "IS1", "c"},
        {"d IS1 e", "d", "IS1", "e"},
        {"d IS2 <Zz>", "d", "IS2", "<Zz>"}}},
      // a failed telling keeps what it stored before the failure
      {{"a IS1 b ◊ c HAS1 d ◊", "e IS1 f ◊"},
       {{"a IS1 b", "a", "IS1", "b"}, {"e IS1 f", "e", "IS1", "f"}}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> announced;
    corrax::Options options;
    options.on_fact = [&announced](std::string_view fact) { announced.emplace_back(fact); };
    corrax::Engine engine(std::move(options));
    std::string told;
    for (std::string_view telling : c.tellings) {
      (told += telling) += " / ";
      try {
        engine.tell(telling);
      } catch (const corrax::Error&) {
        // the row says what stays stored
      }
    }
    const std::vector<corrax::Fact> listed = engine.facts();
    EXPECT_EQ(listed, c.listed) << told;
    EXPECT_EQ(texts_of(listed), announced) << told;
    std::vector<corrax::Fact> each;
    engine.facts([&each](const corrax::Fact& fact) { each.push_back(fact); });
    EXPECT_EQ(each, listed) << told;
    std::vector<std::string> texts;
    engine.fact_texts([&texts](std::string_view text) { texts.emplace_back(text); });
    EXPECT_EQ(texts, announced) << told;
    // every listed fact answers the question of itself, as written and by its words
    for (const corrax::Fact& fact : listed) {
      for (const std::string& question :
           {fact.text, fact.subject + " " + fact.relation + " " + fact.object}) {
        const std::vector<corrax::Fact> answers = engine.ask(question);
        EXPECT_NE(std::find(answers.begin(), answers.end(), fact), answers.end())
            << told << fact.text << " asked as " << question;
      }
    }
  }
}

// Questions with one answer, some, or nearly every stored fact among a thousand answer as a
// scan of the list would: the facts that unify, in store order, each once.
TEST(Engine, AnswersFewAndManyAsAScanOfTheList) {
  corrax::Engine engine;
  std::string knowledge = "<X> IS1 <Y> -> <Y> IS2 <X> ◊ ";
  for (int i = 0; i < 500; ++i) {
    knowledge += "n" + std::to_string(i) + " IS1 c" + std::to_string(i % 10) + " ◊ ";
  }
  // one fact with a variable, and one more the rule derives from it; two facts told again
  engine.tell(knowledge + "m IS1 <Q> ◊ n5  IS1 c5 ◊ n7 IS1 c7 ◊");
  const auto is_var = [](const std::string& word) { return word.starts_with('<'); };
  const auto words_match = [&](const std::string& a, const std::string& b) {
    return is_var(a) || is_var(b) || a == b;
  };
  const corrax::Fact patterns[] = {
      {"n7 IS1 <Y>", "n7", "IS1", "<Y>"},    {"n5 IS1 c6", "n5", "IS1", "c6"},
      {"<X> IS1 c3", "<X>", "IS1", "c3"},    {"<X> IS2 <Y>", "<X>", "IS2", "<Y>"},
      {"c4 IS2 <Y>", "c4", "IS2", "<Y>"},    {"<X> IS1 <Y>", "<X>", "IS1", "<Y>"},
      {"n500 IS1 <Y>", "n500", "IS1", "<Y>"}};
  const std::vector<corrax::Fact> all = engine.facts();
  ASSERT_EQ(all.size(), 1002u);
  for (const corrax::Fact& pattern : patterns) {
    std::vector<std::string> scanned;
    for (const corrax::Fact& fact : all) {
      if (fact.relation == pattern.relation && words_match(pattern.subject, fact.subject) &&
          words_match(pattern.object, fact.object)) {
        scanned.push_back(fact.text);
      }
    }
    EXPECT_EQ(texts_of(engine.ask(pattern.text)), scanned) << pattern.text;
  }
}

TEST(Engine, ChecksWithoutTelling) {
  corrax::Engine engine;
  const std::vector<corrax::Diagnostic> found =
      engine.check("<X> IS1 <Y> -> <X> IS3 <Zz> ◊\ndog HAS1 tail ◊", "m.kb");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].severity, corrax::Diagnostic::Severity::warning);
  EXPECT_EQ(found[0].place.line, 1u);
  EXPECT_EQ(found[0].place.column, 24u);
  EXPECT_EQ(found[1].severity, corrax::Diagnostic::Severity::error);
  EXPECT_EQ(found[1].message, "fact pairset");
  EXPECT_EQ(found[1].place.source, "m.kb");
  EXPECT_EQ(found[2].severity, corrax::Diagnostic::Severity::help);
  EXPECT_THAT(found[2].message, HasSubstr("\"HAS1\" is no relation"));
  EXPECT_EQ(engine.stored_facts(), 0u);
  EXPECT_TRUE(engine.check(closure).empty());
}

TEST(Engine, CallbacksSeeFactsOutputsAndRulesAndTheirExceptionsReachTheCaller) {
  std::vector<std::string> facts, outputs, rules;
  corrax::Options options;
  options.on_fact = [&](std::string_view fact) {
    if (fact.starts_with("bad")) throw std::runtime_error("refused");
    facts.emplace_back(fact);
  };
  options.on_output = [&](std::string_view fact) { outputs.emplace_back(fact); };
  options.on_rule = [&](std::string_view rule) { rules.emplace_back(rule); };
  corrax::Engine engine(options);
  engine.tell("<X> IS1 <Y> -> {<{ <Y> IS9 <X> }>} ◊");
  engine.tell("a IS1 b ◊");
  EXPECT_THAT(facts, ElementsAre("a IS1 b"));
  EXPECT_THAT(outputs, ElementsAre("b IS9 a"));
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_THAT(rules[0], StartsWith("rule\n\n<X> IS1 <Y>"));
  EXPECT_THROW(engine.tell("bad IS1 x ◊ c IS1 d ◊"), std::runtime_error);
  // stored before it was announced, and the telling ended there
  EXPECT_EQ(texts_of(engine.facts()), (std::vector<std::string>{"a IS1 b", "bad IS1 x"}));
  engine.tell("c IS1 d ◊");
  EXPECT_THAT(facts, ElementsAre("a IS1 b", "c IS1 d"));

  // a rule told in a telling that a callback ended is placed where it was told
  EXPECT_THROW(engine.tell("<X> IS2 <N> {?{ <N> > 1 }?} -> <X> IS3 <N> ◊ bad IS1 y ◊", "r.kb"),
               std::runtime_error);
  try {
    engine.tell("e IS2 f ◊");
    FAIL() << "the condition on a word held";
  } catch (const corrax::Error& e) {
    EXPECT_EQ(e.place().source, "r.kb");
    EXPECT_EQ(e.place().line, 1u);
  }
}

// Every example told to its own engine on its own thread gives what it gives told alone.
TEST(Engine, EnginesOnThreadsGiveWhatTheyGiveAlone) {
  const std::vector<std::string> names = {"closure", "conditions", "transforms", "output"};
  const auto run = [](const std::string& text) {
    std::string out;
    corrax::Options options;
    options.on_output = [&out](std::string_view fact) { (out += fact) += '\n'; };
    corrax::Engine engine(options);
    engine.tell(text);
    for (const corrax::Fact& fact : engine.facts()) (out += fact.text) += '\n';
    return out;
  };
  std::vector<std::string> texts, alone;
  for (const std::string& name : names) {
    texts.push_back(read_file(std::string(EXAMPLES_DIR) + "/" + name + ".kb"));
    alone.push_back(run(texts.back()));
    ASSERT_FALSE(alone.back().empty()) << name;
  }
  constexpr std::size_t threads = 8;
  std::vector<std::string> together(threads);
  std::vector<std::thread> running;
  for (std::size_t t = 0; t < threads; ++t) {
    running.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) together[t] = run(texts[t % texts.size()]);
    });
  }
  for (std::thread& thread : running) thread.join();
  for (std::size_t t = 0; t < threads; ++t) EXPECT_EQ(together[t], alone[t % texts.size()]) << t;
}

// Resident memory in kB, from the kernel.
long resident_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

TEST(Engine, AnEngineFreesWhatItTookWhenDestroyed) {
  const std::string text = read_file(std::string(EXAMPLES_DIR) + "/closure.kb");
  long after_100 = 0;
  for (int i = 1; i <= 1000; ++i) {
    corrax::Engine engine;
    engine.tell(text);
    ASSERT_EQ(engine.ask("rex ISA1 <Y>").size(), 4u);
    if (i == 100) after_100 = resident_kb();
  }
  const long after_1000 = resident_kb();
  ASSERT_GT(after_100, 0);
  // AddressSanitizer holds freed memory back for a while; its leak check sees what is lost
  if (taxoprobe::testing_run::sanitized) GTEST_SKIP() << "the sanitizer keeps freed memory";
  EXPECT_LE(after_1000, after_100 + after_100 / 20) << after_100 << " kB, then " << after_1000;
}

}  // namespace

namespace corrax {
namespace {

// The error telling `knowledge` from line `first_line` of "<input>" throws, after `before`.
Error error_of(std::string_view before, std::string_view knowledge, std::uint32_t first_line) {
  Engine engine;
  if (!before.empty()) engine.tell(before, "before.kb");
  try {
    engine.tell(knowledge, "<input>", first_line);
  } catch (const Error& e) {
    return e;
  }
  ADD_FAILURE() << "no error: " << knowledge;
  return Error(ErrorKind::internal, "", {}, Sentence::none, "", std::nullopt, 0);
}

TEST(EngineTell, PlacesCountFromTheFirstLine) {
  const struct {
    std::string_view before;
    std::string_view knowledge;
    std::uint32_t first_line;
    std::string what;
  } cases[] = {
      {"", "dog HAS1 tail ◊", 1, "<input>:1:1: in the fact \"dog HAS1 tail ◊\":\nfact pairset"},
      {"", "dog HAS1 tail ◊", 41, "<input>:41:1: in the fact \"dog HAS1 tail ◊\":\nfact pairset"},
      // the second line of the piece, its column as written
      {"", "dog IS1 mammal ◊\n  cat HAS1 tail ◊", 7,
       "<input>:8:3: in the fact \"cat HAS1 tail ◊\":\nfact pairset"},
      // a rule told in an earlier piece keeps its own place when a later one sets it off
      {"", "<X> IS1 <N> {={ <M> n= <N> - 5 }=} -> <X> IS2 <M> ◊\nrex IS1 3 ◊", 3,
       "<input>:3:1: in the rule \"<X> IS1 <N> {={ <M> n= <N> - 5 }=} -> <X> IS2 <M> ◊\", set "
       "off by the fact \"rex IS1 3\":\nThis substituted fact does not parse: \"rex IS2 -2\"\n\n"
       "err:  --> 1:9\n  |\n1 | rex IS2 -2\n  |         ^---\n  |\n  = expected var or v_name"},
      // the knowledge grammar's error, its gutter too
      {"", "dog IS1 mammal ◊ cat", 12,
       "Parsing problem!   --> <input>:12:18\n   |\n12 | dog IS1 mammal ◊ cat\n   |        "
       "          ^---\n   |\n   = expected EOI or antecedents"},
  };
  for (const auto& c : cases) {
    const Error e = error_of(c.before, c.knowledge, c.first_line);
    EXPECT_EQ(e.what(), c.what) << c.knowledge;
  }
}

TEST(EngineTell, PlacesOfALaterPieceDoNotMoveAnEarlierRule) {
  Engine engine;
  engine.tell("<X> IS1 <N> {={ <M> n= <N> - 5 }=} -> <X> IS2 <M> ◊", "<input>", 5);
  try {
    engine.tell("rex IS1 3 ◊", "<input>", 9);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.place().line, 5u);
    EXPECT_EQ(e.set_off_by(), "rex IS1 3");
  }
}

// What an engine stores and outputs, in order, once it is told `pieces`: each with its own
// telling, or as one telling when `as_one` (the rules of every piece, then their facts).
std::vector<std::string> told_pieces(const std::vector<std::string>& pieces, bool as_one) {
  std::vector<std::string> seen;
  Options options;
  options.on_output = [&seen](std::string_view fact) {
    seen.push_back("out " + std::string(fact));
  };
  Engine engine(std::move(options));
  if (as_one) {
    for (const std::string& piece : pieces) engine.tell_rules(piece);
    for (const std::string& piece : pieces) engine.tell_facts(piece);
  } else {
    for (const std::string& piece : pieces) engine.tell(piece);
  }
  for (const Fact& fact : engine.facts()) seen.push_back(fact.text);
  return seen;
}

TEST(EngineTell, RulesThenFactsOfEveryPieceTellAsTheWholeText) {
  const struct {
    std::vector<std::string> pieces;
    bool apart_differs;  // whether telling each piece on its own gives something else
  } cases[] = {
      // a rule after the facts that set it off, in a later piece
      {{"dog IS1 mammal ◊\nmammal IS1 animal ◊\n", std::string(closure) + "\n"}, true},
      {{"a IS1 b ◊\n", "<X> IS1 <Y> -> {<{ <X> IS2 <Y> }>} ◊ b IS1 c ◊\n", "c IS1 d ◊\n"}, true},
      // rules of several pieces, facts between and after them
      {{std::string(closure) + " a IS1 b ◊\n", "b IS1 c ◊ <X> IS1 <Y> -> <Y> IS2 <X> ◊\n",
        "c IS1 d ◊\n"},
       true},
      // rules first: the same either way
      {{std::string(closure) + "\n", "a IS1 b ◊\nb IS1 c ◊\n", "c IS1 d ◊\n"}, false},
  };
  for (const auto& c : cases) {
    std::string whole;
    for (const std::string& piece : c.pieces) whole += piece;
    const std::vector<std::string> as_one = told_pieces(c.pieces, true);
    EXPECT_EQ(as_one, told_pieces({whole}, false)) << whole;
    EXPECT_EQ(told_pieces(c.pieces, false) != as_one, c.apart_differs) << whole;
  }
}

TEST(EngineTell, APieceToldOnlyForItsRulesOrFactsTellsNothingElse) {
  Engine engine;
  engine.tell_rules("a IS1 b ◊ <X> IS1 <Y> -> <Y> IS2 <X> ◊ c IS1 d ◊");
  EXPECT_EQ(engine.stored_facts(), 0u);
  EXPECT_EQ(engine.told_rules(), 1u);
  engine.tell_facts("e IS1 f ◊ <X> IS2 <Y> -> <Y> IS3 <X> ◊", "<input>", 4);
  EXPECT_EQ(engine.told_rules(), 1u);
  EXPECT_THAT(texts_of(engine.facts()), ElementsAre("e IS1 f", "f IS2 e"));
  // a failing fact of a piece is placed in the source from the piece's first line
  try {
    engine.tell_facts("g IS1 h ◊\ndog HAS1 tail ◊", "big.kb", 20);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.what(), std::string("big.kb:21:1: in the fact \"dog HAS1 tail ◊\":\nfact pairset"));
  }
}

TEST(EngineTell, ToldRulesCountEveryRuleThatGotPastTheGrammar) {
  Engine engine;
  EXPECT_EQ(engine.told_rules(), 0u);
  engine.tell("<X> IS1 <Y> -> <Y> IS1 <Z> -> <X> IS1 <Z> ◊ dog IS1 mammal ◊");
  // rules moved on to a later antecedent are no told rules
  engine.tell("mammal IS1 animal ◊ animal IS1 thing ◊");
  EXPECT_EQ(engine.told_rules(), 1u);
  // a failed telling keeps its rules; a text the grammar rejects tells none
  EXPECT_THROW(engine.tell("<X> IS2 <Y> -> <Y> IS2 <X> ◊ a HAS1 b ◊"), Error);
  EXPECT_THROW(engine.tell("<X> IS3 <Y> -> <Y> IS3 <X> ◊ a IS1"), Error);
  EXPECT_EQ(engine.told_rules(), 2u);
}

// Knowledge that counts up without end.
constexpr std::string_view endless = "<X> IS2 <N> {={ <M> n= <N> + 1 }=} -> <X> IS2 <M> ◊";

TEST(EngineInterrupt, EndsAnEndlessTellingAsAFailure) {
  Engine* self = nullptr;
  Options options;
  // asked for from inside the derivation, as a signal handler would
  options.on_fact = [&self](std::string_view) {
    if (self->stored_facts() == 500) self->interrupt();
  };
  Engine engine(std::move(options));
  self = &engine;
  engine.tell(endless, "rules.kb");
  try {
    engine.tell("rex IS2 1 ◊", "<input>", 4);
    FAIL() << "the telling was not interrupted";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::interrupted);
    EXPECT_EQ(e.message(), "interrupted");
    EXPECT_EQ(e.stored_facts(), 500u);
  }
  // what it stored stays, and the engine goes on
  EXPECT_EQ(engine.stored_facts(), 500u);
  EXPECT_EQ(engine.ask("rex IS2 500").size(), 1u);
  EXPECT_TRUE(engine.ask("rex IS2 501").empty());
  engine.tell("dog IS1 mammal ◊");
  EXPECT_EQ(engine.ask("dog IS1 <Y>").size(), 1u);
}

TEST(EngineInterrupt, ARequestBetweenTellingsIsDropped) {
  Engine engine;
  engine.interrupt();
  engine.tell("dog IS1 mammal ◊ mammal IS1 animal ◊");
  EXPECT_EQ(engine.stored_facts(), 2u);
}

}  // namespace
}  // namespace corrax
