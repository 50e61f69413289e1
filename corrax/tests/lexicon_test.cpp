// Tests of the lexicon: keys, one record per segment, stored texts, canonical variables.
#include "corrax/src/lexicon.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace corrax {
namespace {

// The three entry points take the name and the text in different forms, yet must agree on one
// record. The checks compare addresses, not values, because equal records at different addresses
// would pass a value comparison; the size of 1 shows that no spare record was left behind.
TEST(Lexicon, InterningTwiceGivesTheSameRecord) {
  Lexicon lexicon;
  const CXSegment& a = lexicon.intern("v_name", "animal", true);
  const CXSegment& b = lexicon.intern_with_name(std::string("v_name"), "animal", true);
  const CXSegment& c = lexicon.intern_with_text("v_name", std::string("animal"), true);
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(&a, &c);
  EXPECT_EQ(lexicon.size(), 1u);
}

// Leafness is part of what a record is looked up by, but equality ignores it. Code that must tell
// a leaf from an inner segment therefore has to compare addresses or read is_leaf, since ==
// answers true for this pair.
TEST(Lexicon, LeafnessMakesDistinctRecordsThatCompareEqual) {
  Lexicon lexicon;
  const CXSegment& leaf = lexicon.intern("v_name", "animal", true);
  const CXSegment& inner = lexicon.intern("v_name", "animal", false);
  EXPECT_NE(&leaf, &inner);
  EXPECT_EQ(leaf, inner);
  EXPECT_TRUE(leaf.is_leaf);
  EXPECT_FALSE(inner.is_leaf);
}

// The expected keys are fixed numbers, so a change to the hash, its key or the way name, text and
// leafness are fed to it fails here even when the lexicon stays consistent with itself.
TEST(Lexicon, KeysAreTheSipHashOfNameTextAndLeaf) {
  EXPECT_EQ(Lexicon::calculate_hash("fact", "0", false), 0x1afd834f550ae9d7u);
  EXPECT_EQ(Lexicon::calculate_hash("var", "<X1>", true), 0x5f625c0daf05bdb5u);
  EXPECT_EQ(Lexicon::calculate_hash("rfact", "animal IS0 thing", false), 0x3bbf6f93d2a0beacu);
  EXPECT_EQ(Lexicon::calculate_hash("v_name", "animal", false), 0x411fcada6718b434u);
}

// The table tells segments apart by half their key first; two triples that share that half
// must still get records of their own.
TEST(Lexicon, TriplesSharingHalfTheirKeyStayApart) {
  // Maps the upper 32 bits of a key to the first text that produced them. By the birthday bound a
  // repeat among 2^32 values is expected after roughly 82,000 texts, so the search is short.
  std::unordered_map<std::uint32_t, std::string> seen;
  std::string first;
  std::string second;
  // No generated text is empty, so an empty first means that no pair has been found yet.
  for (int i = 0; first.empty(); ++i) {
    std::string text = "t" + std::to_string(i);
    const auto half =
        static_cast<std::uint32_t>(Lexicon::calculate_hash("v_name", text, true) >> 32);
    // emplace leaves an existing entry alone, so on a repeat it->second is still the earlier text,
    // and the two texts differ because i never repeats.
    const auto [it, added] = seen.emplace(half, text);
    if (!added) {
      first = it->second;
      second = text;
    }
  }
  Lexicon lexicon;
  const CXSegment& a = lexicon.intern("v_name", first, true);
  const CXSegment& b = lexicon.intern("v_name", second, true);
  EXPECT_NE(&a, &b);
  EXPECT_EQ(b.text, second);
  // Looked up again with both records present, so each search has to get past the other record
  // with the same half key.
  EXPECT_EQ(&lexicon.intern("v_name", first, true), &a);
  EXPECT_EQ(&lexicon.intern("v_name", second, true), &b);
  EXPECT_EQ(lexicon.size(), 2u);
}

// The rows sit on the edges of each flag. is_var needs the exact name, case and length included;
// in_var_range needs the prefix "v_", and unique the longer "v_u_", so "v_u" has the first but not
// the second. is_empty holds for a text with nothing but Unicode white space, the zero-length text
// included.
TEST(Lexicon, FlagsComeFromNameAndText) {
  const struct {
    const char* name;
    const char* text;
    bool is_var, in_var_range, is_empty, unique;
  } cases[] = {
      {"var", "<X1>", true, false, false, false},
      {"Var", "<X1>", false, false, false, false},
      {"var ", "<X1>", false, false, false, false},
      {"vars", "<X1>", false, false, false, false},
      {"v_", "a", false, true, false, false},
      {"v_u", "a", false, true, false, false},
      {"v_u_", "a", false, true, false, true},
      {"v_u_id", "a", false, true, false, true},
      {"v", "a", false, false, false, false},
      {"WHITESPACE", "", false, false, true, false},
      {"WHITESPACE", " ", false, false, true, false},
      {"WHITESPACE", "\t\n", false, false, true, false},
      {"WHITESPACE", "\u00a0\u00a0\u3000", false, false, true, false},
      {"v_name", " a ", false, true, false, false},
      {"v_name", "\u200b", false, true, false, false},  // zero width space is not White_Space
  };
  Lexicon lexicon;
  for (const auto& c : cases) {
    const CXSegment& s = lexicon.intern(c.name, c.text, true);
    EXPECT_EQ(s.is_var, c.is_var) << c.name;
    EXPECT_EQ(s.in_var_range, c.in_var_range) << c.name;
    EXPECT_EQ(s.is_empty, c.is_empty) << "'" << c.text << "'";
    EXPECT_EQ(s.unique, c.unique) << c.name;
    EXPECT_EQ(s.text, c.text);
  }
}

// Checked in both orders: <X1> is interned as text before make_var asks for it, while <X12> is
// made by make_var first and interned afterwards.
TEST(Lexicon, MakeVarIsTheVariableAsRead) {
  Lexicon lexicon;
  const CXSegment& read = lexicon.intern("var", "<X1>", true);
  EXPECT_EQ(&lexicon.make_var(1), &read);
  EXPECT_EQ(lexicon.make_var(12).text, "<X12>");
  EXPECT_EQ(&lexicon.make_var(12), &lexicon.intern("var", "<X12>", true));
  EXPECT_TRUE(lexicon.make_var(3).is_var);
}

// Texts are the lexicon's own copies: a reader that reuses its buffer for another fact must
// still get its own texts.
TEST(Lexicon, TextsStayRightWhenTheCallersBufferIsReused) {
  Lexicon lexicon;
  std::string buffer = "animal IS0 thing";
  const CXSegment& fact = lexicon.intern("rfact", buffer, false);
  // Both views point into buffer: "animal" is bytes 0 to 5 and "thing" starts at byte 11.
  const CXSegment& subject = lexicon.intern("v_name", std::string_view(buffer).substr(0, 6), true);
  const CXSegment& object = lexicon.intern("v_name", std::string_view(buffer).substr(11), true);
  buffer = "plants IS0 stone";  // same size: same place
  // This view has the address and length that "animal" had, so a lexicon that kept or compared the
  // caller's pointers would return the wrong record.
  const CXSegment& other = lexicon.intern("v_name", std::string_view(buffer).substr(0, 6), true);
  const CXSegment& stone = lexicon.intern("v_name", std::string_view(buffer).substr(11), true);
  EXPECT_EQ(fact.text, "animal IS0 thing");
  EXPECT_EQ(subject.text, "animal");
  EXPECT_EQ(object.text, "thing");
  EXPECT_EQ(other.text, "plants");
  EXPECT_EQ(stone.text, "stone");
  EXPECT_NE(subject.text.data(), buffer.data());
}

// The empty path still has one segment, the non-leaf "fact" with text "0". Its identity is pinned
// to a number, so a change in how identities are computed shows up here.
TEST(Lexicon, EmptyPathIsStable) {
  Lexicon lexicon;
  const CXPath a = lexicon.empty_path();
  const CXPath b = lexicon.empty_path();
  ASSERT_EQ(a.segments.size(), 1u);
  EXPECT_EQ(a.value, b.value);
  EXPECT_EQ(a.identity, b.identity);
  EXPECT_EQ(a.identity, 0xc07435af27350e65u);
  EXPECT_EQ(a.value->name, "fact");
  EXPECT_EQ(a.value->text, "0");
  EXPECT_FALSE(a.value->is_leaf);
}

TEST(Lexicon, SegmentsNeverMove) {
  Lexicon lexicon;
  std::vector<const CXSegment*> early;
  for (int i = 0; i < 100; ++i) early.push_back(&lexicon.intern("v_name", std::to_string(i), true));
  // A million further records make the table grow many times over while the early pointers are
  // held.
  for (int i = 0; i < 1'000'000; ++i)
    lexicon.intern("rfact", "fact number " + std::to_string(i), false);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(early[static_cast<std::size_t>(i)],
              &lexicon.intern("v_name", std::to_string(i), true));
    // Reads through the old pointer, so the record must still hold its text as well as being found
    // at the same address.
    EXPECT_EQ(early[static_cast<std::size_t>(i)]->text, std::to_string(i));
  }
}

// Readers take a name's address for the name, so every lexicon must share one stored copy.
TEST(Segment, NamesAreStoredOncePerProcess) {
  Lexicon first;
  Lexicon second;
  const CXSegment& a = first.intern("v_name", "animal", true);
  // The name is put together at run time, so the shared address checked below cannot come from two
  // identical literals being merged.
  const CXSegment& b = second.intern(std::string("v_") + "name", "plant", false);
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.name.data(), b.name.data());
  EXPECT_EQ(a.name, "v_name");
  EXPECT_NE(a.name, first.intern("var", "animal", true).name);
  EXPECT_EQ(SegmentName::of("v_name"), a.name);
  EXPECT_TRUE(SegmentName().empty());
}

// Texts are compared a word at a time from both ends: a difference anywhere, at any size
// round the word sizes, tells them apart.
TEST(Segment, SameTextSeesEveryByte) {
  // Twenty bytes go past two eight-byte words: words taken from the ends cover bytes 0 to 7 and 12
  // to 19, and a difference in bytes 8 to 11 is seen only if the middle is compared too.
  for (std::size_t n = 0; n <= 20; ++n) {
    const std::string a(n, 'a');
    EXPECT_TRUE(same_text(a, std::string(n, 'a'))) << n;
    EXPECT_FALSE(same_text(a, std::string(n + 1, 'a'))) << n;
    for (std::size_t i = 0; i < n; ++i) {
      std::string b = a;
      b[i] = 'b';
      EXPECT_FALSE(same_text(a, b)) << n << " at " << i;
    }
  }
}

// The whole string is compared, so field order, spacing and the escaping of quotes and line feeds
// are all fixed; a new field has to be added here and in the next test.
TEST(Segment, DebugFormShowsEveryField) {
  Lexicon lexicon;
  EXPECT_EQ(debug_form(lexicon.intern("v_name", "say \"hi\"\n", true)),
            "CXSegment { text: \"say \\\"hi\\\"\\n\", name: \"v_name\", is_leaf: true, "
            "is_var: false, in_var_range: true, is_empty: false, unique: false }");
}

TEST(Segment, DebugFormEscapesWhatATerminalWouldActOn) {
  const struct {
    // A std::string rather than a char pointer, because one text contains a zero byte and needs
    // its length of 8 given explicitly.
    std::string text, quoted;
  } cases[] = {
      {"a\u00f1b \u25ca", "\"a\u00f1b \u25ca\""},
      {std::string("\x1b[2J\t\r\0\x7f", 8), "\"\\u{1b}[2J\\t\\r\\0\\u{7f}\""},
      {"\u0085\u009b[2J", "\"\\u{85}\\u{9b}[2J\""},
      {"a\xff\xe2\x97", "\"a\\x{ff}\\x{e2}\\x{97}\""},
      {std::string(1200, 'x'), "\"" + std::string(500, 'x') + "\u2026[1,200 characters]\u2026" +
                                   std::string(500, 'x') + "\""},
  };
  Lexicon lexicon;
  for (const auto& c : cases) {
    EXPECT_EQ(debug_form(lexicon.intern("v_name", c.text, true)),
              "CXSegment { text: " + c.quoted +
                  ", name: \"v_name\", is_leaf: true, is_var: false, in_var_range: true, "
                  "is_empty: false, unique: false }")
        << c.text;
  }
}

}  // namespace
}  // namespace corrax
