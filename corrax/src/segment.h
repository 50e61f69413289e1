// A segment is one interned node of a parsed fact: the grammar rule that produced it and the
// exact text it spans, with flags derived from both. Segments are immutable and owned by the
// lexicon; everything else holds `const CXSegment&` or pointers to them. Two segments are
// equal when their names and texts are equal; leaf-ness takes no part.
//
// Names are the grammars' rule names, a few dozen: each is stored once for the whole process
// and a segment holds a two-byte handle to it, so that a segment is 24 bytes. Equal names
// have equal handles; a handle never changes its name, and stored names never move.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace corrax {

class SegmentName {
 public:
  static constexpr std::size_t max_names = 1 << 16;

  // The empty name.
  SegmentName() = default;
  // The handle of `name`, stored now if it is new. Stops with "too many segment names" past
  // max_names distinct names.
  static SegmentName of(std::string_view name);

  std::string_view view() const { return stored_[index_]; }
  operator std::string_view() const { return view(); }  // NOLINT: reads as the name itself
  const char* data() const { return view().data(); }
  std::size_t size() const { return view().size(); }
  bool empty() const { return view().empty(); }

  friend bool operator==(SegmentName a, SegmentName b) { return a.index_ == b.index_; }
  friend bool operator==(SegmentName a, std::string_view b) { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& out, SegmentName name);

 private:
  explicit SegmentName(std::uint16_t index) : index_(index) {}

  // Every stored name by handle; handle 0 is the empty name.
  static std::array<std::string_view, max_names> stored_;

  std::uint16_t index_ = 0;
};

struct CXSegment {
  std::string_view text;  // exact span of the node, stored in the lexicon
  SegmentName name;       // grammar rule name
  bool is_leaf = false;
  bool is_var = false;        // name is exactly "var"
  bool in_var_range = false;  // name begins with "v_"
  bool is_empty = false;      // text is only Unicode white space
  bool unique = false;        // name begins with "v_u_"
};

// Value equality: names first (length, then bytes), texts only when the names agree.
inline bool operator==(const CXSegment& a, const CXSegment& b) {
  return a.name == b.name && a.text == b.text;
}

// Equality of two segment references: identical records, else by value.
inline bool same_segment(const CXSegment* a, const CXSegment* b) { return a == b || *a == *b; }

// Feeds a hasher the name bytes, 0xFF, the text bytes, 0xFF and the leaf byte.
template <typename H>
H AbslHashValue(H h, const CXSegment& s) {
  for (char c : s.name.view()) h = H::combine(std::move(h), static_cast<unsigned char>(c));
  h = H::combine(std::move(h), static_cast<unsigned char>(0xFF));
  for (char c : s.text) h = H::combine(std::move(h), static_cast<unsigned char>(c));
  return H::combine(std::move(h), static_cast<unsigned char>(0xFF),
                    static_cast<unsigned char>(s.is_leaf ? 1 : 0));
}

// Appends the debug form: CXSegment { text: "…", name: "…", is_leaf: true, … }.
void append_debug_form(std::string& out, const CXSegment& segment);
std::string debug_form(const CXSegment& segment);

// Appends `text` as a double-quoted string with escapes for quotes, backslashes and
// control characters.
void append_quoted(std::string& out, std::string_view text);

}  // namespace corrax
