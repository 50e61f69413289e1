// A segment is one interned node of a parsed fact: the grammar rule that produced it and the
// exact text it spans, with flags derived from both. Segments are immutable and owned by the
// lexicon; everything else holds `const CXSegment&` or pointers to them. Two segments are
// equal when their names and texts are equal; leaf-ness takes no part.
//
// A lexicon holds a segment or two for every fact it has read, so a segment is 16 bytes: its
// text is a pointer and a 32-bit length, packed without padding; its name is a two-byte handle
// into the one table of names of the process (names are the grammars' rule names, a few
// dozen, each stored once, the same for every lexicon on every thread); its flags are bits. Equal
// names have equal handles; a handle never changes its name, and stored names never move. Text and
// name read as std::string_view.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>

namespace corrax {

// Byte equality of two texts, done inline: segment texts and names are mostly a few bytes,
// where a call to memcmp costs more than the compare itself. Up to 16 bytes, two loads of a
// word from each end cover the text (overlapping in the middle).
inline bool same_text(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  if (a.data() == b.data()) return true;
  if (n > 16) return std::memcmp(a.data(), b.data(), n) == 0;
  const auto differ = [&]<class Word>(std::size_t at) {
    Word x;
    Word y;
    std::memcpy(&x, a.data() + at, sizeof x);
    std::memcpy(&y, b.data() + at, sizeof y);
    return x != y;
  };
  if (n >= 8)
    return !differ.operator()<std::uint64_t>(0) && !differ.operator()<std::uint64_t>(n - 8);
  if (n >= 4)
    return !differ.operator()<std::uint32_t>(0) && !differ.operator()<std::uint32_t>(n - 4);
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

class SegmentText {
 public:
  SegmentText() = default;
  // A view of `text`, which must stay in place; implicit, as it reads as the text itself.
  // REQUIRES: text.size() < 2^32.
  SegmentText(std::string_view text) {
    store(text.data(), static_cast<std::uint32_t>(text.size()));
  }

  std::string_view view() const {
    const char* data;
    std::uint32_t size;
    std::memcpy(&data, bytes_, sizeof data);
    std::memcpy(&size, bytes_ + sizeof data, sizeof size);
    return {data, size};
  }
  operator std::string_view() const { return view(); }  // implicit: reads as the text itself
  const char* data() const { return view().data(); }
  std::size_t size() const { return view().size(); }
  bool empty() const { return size() == 0; }
  std::size_t find(std::string_view part, std::size_t from = 0) const {
    return view().find(part, from);
  }
  std::string_view substr(std::size_t from, std::size_t count = std::string_view::npos) const {
    return view().substr(from, count);
  }

  friend bool operator==(SegmentText a, SegmentText b) { return same_text(a.view(), b.view()); }
  friend bool operator==(SegmentText a, std::string_view b) { return same_text(a.view(), b); }
  friend std::ostream& operator<<(std::ostream& out, SegmentText text);

 private:
  void store(const char* data, std::uint32_t size) {
    std::memcpy(bytes_, &data, sizeof data);
    std::memcpy(bytes_ + sizeof data, &size, sizeof size);
  }

  unsigned char bytes_[sizeof(const char*) + sizeof(std::uint32_t)] = {};  // pointer, length
};

class SegmentName {
 public:
  static constexpr std::size_t max_names = 1 << 16;

  // The empty name.
  SegmentName() = default;
  // The handle of `name`, stored now if it is new. Fails with "too many segment names" past
  // max_names distinct names. Safe from any thread; it takes a lock, so a reader that asks
  // often keeps the handles it found (Lexicon::name_of).
  static SegmentName of(std::string_view name);

  std::string_view view() const { return stored_[index_]; }
  operator std::string_view() const { return view(); }  // implicit: reads as the name itself
  const char* data() const { return view().data(); }
  std::size_t size() const { return view().size(); }
  bool empty() const { return view().empty(); }

  // The handle itself: equal names have equal handles.
  std::uint16_t handle() const { return index_; }

  friend bool operator==(SegmentName a, SegmentName b) { return a.index_ == b.index_; }
  friend bool operator==(SegmentName a, std::string_view b) { return same_text(a.view(), b); }
  friend std::ostream& operator<<(std::ostream& out, SegmentName name);

 private:
  explicit SegmentName(std::uint16_t index) : index_(index) {}

  // Every stored name by handle; handle 0 is the empty name.
  static std::array<std::string_view, max_names> stored_;

  std::uint16_t index_ = 0;
};

struct CXSegment {
  SegmentText text;  // exact span of the node, stored in the lexicon
  SegmentName name;  // grammar rule name
  bool is_leaf : 1 = false;
  bool is_var : 1 = false;        // name is exactly "var"
  bool in_var_range : 1 = false;  // name begins with "v_"
  bool is_empty : 1 = false;      // text is only Unicode white space
  bool unique : 1 = false;        // name begins with "v_u_"
};
static_assert(sizeof(CXSegment) == 16, "a lexicon holds a segment or two for every fact read");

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
  for (char c : s.text.view()) h = H::combine(std::move(h), static_cast<unsigned char>(c));
  return H::combine(std::move(h), static_cast<unsigned char>(0xFF),
                    static_cast<unsigned char>(s.is_leaf ? 1 : 0));
}

// Appends the debug form: CXSegment { text: "…", name: "…", is_leaf: true, … }.
void append_debug_form(std::string& out, const CXSegment& segment);
std::string debug_form(const CXSegment& segment);

// Appends `text` as a double-quoted string with escapes for quotes, backslashes, control
// characters (C1 too) and bytes outside well-formed UTF-8, cut in its middle when long as
// append_cut cuts it.
void append_quoted(std::string& out, std::string_view text);

}  // namespace corrax
