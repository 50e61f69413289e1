// The public face's engine where a caller tells a source piece by piece: places counted from
// the line a piece begins on, and a telling stopped from outside by interrupt().
#include <gtest/gtest.h>

#include <string>

#include "corrax/include/corrax/corrax.h"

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
