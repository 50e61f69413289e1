// Tests of the matching: bindings inline and past three, copies, and the forms it is shown in.
#include "corrax/src/matching.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "corrax/src/lexicon.h"

namespace corrax {
namespace {

using Model = std::map<std::string, std::string>;  // variable text -> value text

Model model_of(const Matching& m) {
  Model out;
  for (const auto& [key, value] : m) {
    EXPECT_TRUE(out.emplace(std::string(key->text), std::string(value->text)).second)
        << "a key held twice";
  }
  EXPECT_EQ(out.size(), m.size());
  EXPECT_EQ(m.empty(), out.empty());
  return out;
}

// Appending a new key binds it last, inline and across the move to the heap, also in a
// reserved matching and in a copy that shares its block.
TEST(Matching, AppendedKeysComeLastOnEitherSide) {
  Lexicon lexicon;
  for (std::size_t reserved : {0u, 2u, 8u}) {
    Matching m;
    m.reserve(reserved);
    std::string order;
    std::string expected;
    for (int i = 0; i < 6; ++i) {
      const std::string var = "<V" + std::to_string(i) + ">";
      m.append_unbound(lexicon.intern("var", var, true), lexicon.intern("v_name", "x", true));
      expected += var;
      if (i == 3) {
        const Matching copy = m;  // holds the block the next append extends
        EXPECT_EQ(copy.size(), 4u);
      }
    }
    for (const auto& [key, value] : m) order += std::string(key->text);
    EXPECT_EQ(order, expected) << "reserved " << reserved;
    EXPECT_EQ(m.size(), 6u);
    EXPECT_NE(m.find(lexicon.intern("var", "<V5>", true)), nullptr);
  }
}

// Bindings live inline up to three and on the heap past that; every operation must behave the
// same on either side of that line and across it, checked against a plain map.
TEST(Matching, BehavesLikeAMapInlineAndOnTheHeap) {
  Lexicon lexicon;
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    Matching m;
    Model model;
    if (round % 3 == 0) m.reserve(static_cast<std::size_t>(round % 7));
    const int steps = round % 12;
    for (int i = 0; i < steps; ++i) {
      const std::string var = "<X" + std::to_string(random() % 6) + ">";
      const std::string value = "v" + std::to_string(random() % 100);
      m.insert(lexicon.intern("var", var, true), lexicon.intern("v_name", value, true));
      model[var] = value;
      ASSERT_EQ(model_of(m), model) << "round " << round << " step " << i;
    }
    for (const auto& [var, value] : model) {
      const CXSegment* found = m.find(lexicon.intern("var", var, true));
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->text, value);
    }
    EXPECT_EQ(m.find(lexicon.intern("var", "<X9>", true)), nullptr);

    Matching copy = m;
    EXPECT_EQ(model_of(copy), model);
    EXPECT_EQ(copy, m);
    copy.insert(lexicon.make_var(8), lexicon.intern("v_name", "extra", true));
    EXPECT_EQ(model_of(m), model);  // the copy owns its bindings

    Matching moved = std::move(copy);
    EXPECT_TRUE(copy.empty());  // a moved-from matching is empty
    EXPECT_EQ(moved.size(), model.size() + 1);

    Matching assigned;
    assigned.insert(lexicon.make_var(7), lexicon.intern("v_name", "old", true));
    assigned = m;
    EXPECT_EQ(model_of(assigned), model);
    assigned = std::move(moved);
    EXPECT_EQ(assigned.size(), model.size() + 1);
    const Matching& same = assigned;
    assigned = same;  // self-assignment keeps the bindings
    EXPECT_EQ(assigned.size(), model.size() + 1);
  }
}

// Copies share their block and each extends or changes it as if it were its own: a family of
// matchings, each made as a copy of another and then changed, or dropped, at random, many
// past the size where a block indexes its bindings, each checked against its own model after
// every step of any of them.
TEST(Matching, CopiesThatShareBindingsChangeOnlyThemselves) {
  Lexicon lexicon;
  std::mt19937 random(11);
  struct Member {
    Matching matching;
    Model model;
  };
  std::vector<Member> family(1);
  for (int step = 0; step < 4000; ++step) {
    const std::size_t pick = random() % family.size();
    switch (random() % 8) {
      case 0:  // a copy to extend
        family.push_back(family[pick]);
        break;
      case 1:  // a holder goes, which may leave bindings past another's in a block
        if (family.size() > 1) family.erase(family.begin() + static_cast<std::ptrdiff_t>(pick));
        break;
      default: {
        Member& m = family[pick];
        // mostly new variables, so that chains grow long; sometimes a rebinding
        const bool rebind = random() % 4 == 0 && !m.model.empty();
        const std::string var = rebind
                                    ? std::next(m.model.begin(), random() % m.model.size())->first
                                    : "<X" + std::to_string(random() % 200) + ">";
        const std::string value = "v" + std::to_string(random() % 100);
        m.matching.insert(lexicon.intern("var", var, true), lexicon.intern("v_name", value, true));
        m.model[var] = value;
      }
    }
    for (const Member& m : family) {
      ASSERT_EQ(model_of(m.matching), m.model) << "step " << step;
      for (const auto& [var, value] : m.model) {
        const CXSegment* found = m.matching.find(lexicon.intern("var", var, true));
        ASSERT_NE(found, nullptr) << var << " step " << step;
        ASSERT_EQ(found->text, value) << var << " step " << step;
      }
      // bindings another holder appended to a shared block are not this one's
      for (int k = 0; k < 10; ++k) {
        const std::string var = "<X" + std::to_string(random() % 200) + ">";
        if (m.model.count(var) == 0) {
          ASSERT_EQ(m.matching.find(lexicon.intern("var", var, true)), nullptr) << var;
        }
      }
    }
    if (family.size() > 12) family.resize(6);
  }
}

// A chain of copies, each extending the one before, as the partial matches of a long rule do:
// every link keeps exactly its own bindings, in the order they were bound.
TEST(Matching, ExtendedCopiesKeepTheirOwnPrefix) {
  Lexicon lexicon;
  std::vector<Matching> chain(1);
  for (int i = 0; i < 100; ++i) {
    Matching next = chain.back();
    next.insert(lexicon.make_var(static_cast<std::size_t>(i)),
                lexicon.intern("v_name", "a" + std::to_string(i), true));
    chain.push_back(std::move(next));
  }
  for (std::size_t n = 0; n < chain.size(); ++n) {
    ASSERT_EQ(chain[n].size(), n);
    std::size_t i = 0;
    for (const auto& [key, value] : chain[n]) {
      EXPECT_EQ(key, &lexicon.make_var(i));
      EXPECT_EQ(value->text, "a" + std::to_string(i));
      ++i;
    }
    EXPECT_EQ(chain[n].find(lexicon.make_var(n)), nullptr);
  }
}

// A block given up leaves nothing behind: the next matching that outgrows its inline places,
// which may get the same memory, has none of the bindings, holders or length of the last one.
TEST(Matching, AReusedBlockStartsClean) {
  Lexicon lexicon;
  const auto value = [&](int round, std::size_t var) -> const CXSegment& {
    return lexicon.intern("v_name", "r" + std::to_string(round) + "v" + std::to_string(var), true);
  };
  const std::size_t past_inline = 4;  // bindings that take a matching to a block
  for (int round = 0; round < 4; ++round) {
    Matching first;
    for (std::size_t var = 0; var < past_inline; ++var) {
      first.insert(lexicon.make_var(var), value(round, var));
    }
    Matching copy = first;
    copy.insert(lexicon.make_var(past_inline), value(round, past_inline));  // extends the block
    first = Matching();
    copy = Matching();  // the block is given up

    Matching next;
    Model want;
    for (std::size_t var = 10; var < 10 + past_inline; ++var) {
      next.insert(lexicon.make_var(var), value(round, var));
      want["<X" + std::to_string(var) + ">"] = std::string(value(round, var).text);
    }
    EXPECT_EQ(model_of(next), want);
    EXPECT_EQ(next.find(lexicon.make_var(past_inline)), nullptr);
    EXPECT_EQ(next.find(lexicon.make_var(0)), nullptr);
    Matching shared = next;  // two holders: the copy extends the block, the original does not
    shared.insert(lexicon.make_var(20), value(round, 20));
    EXPECT_EQ(next.size(), past_inline);
    EXPECT_EQ(shared.size(), past_inline + 1);
  }
}

// Keys are compared by value: a record of the same variable made apart from the lexicon finds
// and replaces its binding, inline and on the heap alike.
TEST(Matching, AnEqualRecordOfAKeyFindsItsBinding) {
  Lexicon lexicon;
  for (std::size_t bound : {1u, 2u, 3u, 4u, 20u}) {
    Matching m;
    for (std::size_t i = 0; i < bound; ++i) {
      m.insert(lexicon.make_var(i), lexicon.intern("v_name", "a" + std::to_string(i), true));
    }
    const CXSegment apart = lexicon.make_var(bound - 1);  // a copy: another address
    ASSERT_NE(&apart, &lexicon.make_var(bound - 1));
    ASSERT_NE(m.find(apart), nullptr) << bound;
    EXPECT_EQ(m.find(apart)->text, "a" + std::to_string(bound - 1));
    m.insert(apart, lexicon.intern("v_name", "new", true));
    EXPECT_EQ(m.size(), bound);
    EXPECT_EQ(m.find(lexicon.make_var(bound - 1))->text, "new");
  }
}

TEST(Matching, ReservedButEmptyIsEmpty) {
  Lexicon lexicon;
  Matching m;
  m.reserve(5);
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(m.begin(), m.end());
  const Matching copy = m;
  EXPECT_TRUE(copy.empty());
  m.insert(lexicon.make_var(1), lexicon.intern("v_name", "a", true));
  EXPECT_EQ(m.size(), 1u);
  EXPECT_EQ(m.find(lexicon.make_var(1))->text, "a");
}

// A reserved block that a copy holds too: each of the two takes bindings of its own, the
// second one past the first's in the block it shares.
TEST(Matching, AReservedCopyTakesItsOwnBindings) {
  Lexicon lexicon;
  Matching m;
  m.reserve(5);
  Matching copy = m;
  m.insert(lexicon.make_var(1), lexicon.intern("v_name", "a", true));
  copy.insert(lexicon.make_var(2), lexicon.intern("v_name", "b", true));
  copy.insert(lexicon.make_var(3), lexicon.intern("v_name", "c", true));
  EXPECT_EQ(model_of(m), (Model{{"<X1>", "a"}}));
  EXPECT_EQ(model_of(copy), (Model{{"<X2>", "b"}, {"<X3>", "c"}}));
}

// <X1> bound to v1, <X2> to v2, and on to <Xn>.
Matching numbered(Lexicon& lexicon, std::size_t n) {
  Matching m;
  for (std::size_t i = 1; i <= n; ++i) {
    m.insert(lexicon.make_var(i), lexicon.intern("v_name", "v" + std::to_string(i), true));
  }
  return m;
}

// "<Xi> = vi" for i from `first` to `last`, joined by ", ".
std::string shown_run(std::size_t first, std::size_t last) {
  std::string out;
  for (std::size_t i = first; i <= last; ++i) {
    if (i != first) out += ", ";
    out += "<X" + std::to_string(i) + "> = v" + std::to_string(i);
  }
  return out;
}

TEST(Matching, MessagesShowTheBindingsAndAWindowOfMany) {
  Lexicon lexicon;
  const struct {
    std::size_t count;
    std::string shown;
  } cases[] = {
      {0, "none"},
      {1, "<X1> = v1"},
      {3, "<X1> = v1, <X2> = v2, <X3> = v3"},
      {4, "<X1> = v1, <X2> = v2, <X3> = v3, <X4> = v4"},  // past the inline places
      {20, shown_run(1, 20)},
      {21,
       "<X1> = v1, <X2> = v2, <X3> = v3, <X4> = v4, <X5> = v5, <X6> = v6, <X7> = v7, <X8> = v8, "
       "<X9> = v9, <X10> = v10, …[1 binding left out]…, <X12> = v12, <X13> = v13, <X14> = v14, "
       "<X15> = v15, <X16> = v16, <X17> = v17, <X18> = v18, <X19> = v19, <X20> = v20, "
       "<X21> = v21"},
      {22, shown_run(1, 10) + ", …[2 bindings left out]…, " + shown_run(13, 22)},
      {1250, shown_run(1, 10) + ", …[1,230 bindings left out]…, " + shown_run(1241, 1250)},
  };
  for (const auto& c : cases) {
    std::string out = "matching: ";
    append_bindings(out, numbered(lexicon, c.count));
    EXPECT_EQ(out, "matching: " + c.shown) << c.count;
  }
}

TEST(Matching, MessagesShowTextsVisibleAndCut) {
  Lexicon lexicon;
  const struct {
    std::string value;
    std::string shown;
  } cases[] = {
      {"rex", "<V> = rex"},
      {"", "<V> = \"\""},
      {"a\nb\x1b", "<V> = a\u240Ab\u241B"},
      {"a b", "<V> = a b"},
      {std::string(600, 'x') + std::string(600, 'y'),
       std::string("<V> = ") + std::string(500, 'x') + "…[1,200 characters]…" +
           std::string(500, 'y')},
  };
  for (const auto& c : cases) {
    Matching m;
    m.insert(lexicon.intern("var", "<V>", true), lexicon.intern("v_name", c.value, true));
    std::string out;
    append_bindings(out, m);
    EXPECT_EQ(out, c.shown) << c.value;
  }
}

// The window of a trace record: the debug form itself up to max_shown_bindings, the first
// and last ten past it.
TEST(Matching, TheDebugWindowIsTheDebugFormOfOrdinaryMatchings) {
  Lexicon lexicon;
  for (std::size_t n : {0u, 1u, 5u, 20u}) {
    const Matching m = numbered(lexicon, n);
    std::string window;
    append_debug_window(window, m);
    EXPECT_EQ(window, debug_form(m)) << n;
  }
  const auto entries = [](const Matching& m, std::size_t first, std::size_t last) {
    std::string out;
    for (std::size_t i = first; i < last; ++i) {
      if (i != first) out += ", ";
      out += debug_form(*m.begin()[i].first) + ": " + debug_form(*m.begin()[i].second);
    }
    return out;
  };
  for (const auto& [n, marker] :
       {std::pair<std::size_t, std::string>{21, "1 binding"}, {300, "280 bindings"}}) {
    const Matching m = numbered(lexicon, n);
    std::string window;
    append_debug_window(window, m);
    EXPECT_EQ(window, "{" + entries(m, 0, 10) + ", …[" + marker + " left out]…, " +
                          entries(m, n - 10, n) + "}")
        << n;
    EXPECT_THAT(window, ::testing::StartsWith("{CXSegment { text: \"<X1>\", name: \"var\""));
    EXPECT_THAT(window, ::testing::HasSubstr("\"v" + std::to_string(n) + "\""));
  }
}

}  // namespace
}  // namespace corrax
