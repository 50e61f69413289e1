// The matching's storage (three bindings inline, a block past them), the forms it is shown
// in, and the translation of a rule tree hit's bindings into a rule's own variables.
#include "corrax/src/matching.h"

#include <fmt/format.h>

#include <algorithm>
#include <new>
#include <utility>

#include "absl/container/flat_hash_map.h"
#include "absl/hash/hash.h"
#include "corrax/src/util/failure.h"
#include "corrax/src/util/visible.h"

namespace corrax {
namespace {

// Hashes and compares keys by value, as matchings compare them.
struct KeyValue {
  std::size_t operator()(const CXSegment* key) const {
    return absl::HashOf(key->name.handle(), key->text.view());
  }
  bool operator()(const CXSegment* a, const CXSegment* b) const { return same_segment(a, b); }
};

// The binding of `key` in [first, last), or last: addresses first, as `Matching::find`.
const Matching::Entry* find_entry(const Matching::Entry* first, const Matching::Entry* last,
                                  const CXSegment& key) {
  for (const Matching::Entry* e = first; e != last; ++e) {
    if (e->first == &key) return e;
  }
  for (const Matching::Entry* e = first; e != last; ++e) {
    if (*e->first == key) return e;
  }
  return last;
}

[[noreturn, gnu::cold, gnu::noinline]] void stop_without_real_variable(const CXSegment& canonical) {
  fail("no variable for " + debug_form(canonical) + " in the varmap");
}

// The rule's own variable that `canonical` stands for in `varmap`; a missing one stops the
// process.
const CXSegment& real_variable(const Matching& varmap, const CXSegment& canonical) {
  const CXSegment* own = varmap.find(canonical);
  if (own == nullptr) [[unlikely]]
    stop_without_real_variable(canonical);
  return *own;
}

// Appends the bindings [first, last) through `entry`, joined by ", ".
template <class AppendEntry>
void append_entries(std::string& out, const Matching::Entry* first, const Matching::Entry* last,
                    AppendEntry entry) {
  for (const Matching::Entry* e = first; e != last; ++e) {
    if (e != first) out.append(", ");
    entry(out, *e);
  }
}

// The same for the window of `max_shown_bindings` of a matching.
template <class AppendEntry>
void append_window(std::string& out, const Matching& matching, AppendEntry entry) {
  const Matching::Entry* const first = matching.begin();
  const Matching::Entry* const last = matching.end();
  const auto count = static_cast<std::size_t>(last - first);
  if (count <= max_shown_bindings) return append_entries(out, first, last, entry);
  constexpr std::size_t half = max_shown_bindings / 2;
  append_entries(out, first, first + half, entry);
  const std::size_t left_out = count - 2 * half;
  out.append(fmt::format(", …[{} {} left out]…, ", fmt::group_digits(left_out),
                         left_out == 1 ? "binding" : "bindings"));
  append_entries(out, last - half, last, entry);
}

void append_debug_entry(std::string& out, const Matching::Entry& entry) {
  append_debug_form(out, *entry.first);
  out.append(": ");
  append_debug_form(out, *entry.second);
}

}  // namespace

struct Matching::Index {
  absl::flat_hash_map<const CXSegment*, std::uint32_t, KeyValue, KeyValue> positions;
};

Matching::Block::Block(std::uint32_t room) : capacity(room) {}
Matching::Block::~Block() = default;

void Matching::Block::build_index() {
  index = std::make_unique<Index>();
  index->positions.reserve(size);
  for (std::uint32_t i = 0; i < size; ++i) index->positions.emplace(entries()[i].first, i);
}

void Matching::Block::truncate(std::uint32_t n) {
  if (index != nullptr) {
    for (std::uint32_t i = n; i < size; ++i) index->positions.erase(entries()[i].first);
  }
  size = n;
}

const CXSegment Matching::heap_mark{};

Matching& Matching::operator=(const Matching& other) {
  if (this != &other) *this = Matching(other);
  return *this;
}

Matching& Matching::operator=(Matching&& other) noexcept {
  if (this != &other) {
    if (on_heap()) release();
    inline_ = std::exchange(other.inline_, {});
  }
  return *this;
}

const CXSegment* Matching::find_on_heap(const CXSegment& key) const {
  const std::uint32_t at = position(key);
  return at == held() ? nullptr : block()->entries()[at].second;
}

std::uint32_t Matching::position(const CXSegment& key) const {
  const Block* b = block();
  const std::uint32_t n = held();
  if (b->index != nullptr) {
    // bindings past those held belong to other holders
    const auto it = b->index->positions.find(&key);
    return it != b->index->positions.end() && it->second < n ? it->second : n;
  }
  return static_cast<std::uint32_t>(find_entry(b->entries(), b->entries() + n, key) - b->entries());
}

void Matching::insert_past_first(const CXSegment& key, const CXSegment& value) {
  if (on_heap()) return insert_on_heap(key, value);
  if (same_segment(inline_[0].first, &key)) {
    inline_[0].second = &value;
    return;
  }
  for (std::size_t i = 1; i < inline_capacity; ++i) {
    Entry& e = inline_[i];
    if (e.first == nullptr) {
      e = Entry{&key, &value};
      return;
    }
    if (same_segment(e.first, &key)) {
      e.second = &value;
      return;
    }
  }
  // the key is none of the inline ones: it goes right after them, in a block of its own
  move_to_block(2 * inline_capacity);
  Block* b = block();
  b->entries()[inline_capacity] = Entry{&key, &value};
  b->size = inline_capacity + 1;
  hold(b, inline_capacity + 1);
}

void Matching::insert_on_heap(const CXSegment& key, const CXSegment& value) {
  const std::uint32_t n = held();
  const std::uint32_t at = position(key);
  if (at < n) {
    // a binding that others hold too is changed in a copy
    if (block()->holders > 1) move_to_block(block()->capacity);
    block()->entries()[at].second = &value;
    return;
  }
  // a block of its own has room for twice the bindings held, and for as many as the first
  // block past the inline ones when it holds fewer (a reserved block may hold none)
  const std::size_t room = std::max<std::size_t>(2 * std::size_t{n}, 2 * inline_capacity);
  Block* b = block();
  if (b->size != n) {
    if (b->holders > 1) {
      // others extended the block past what this matching holds
      move_to_block(room);
    } else {
      // what lies past the bindings held belonged to holders that are gone
      b->truncate(n);
    }
  }
  if (block()->size == block()->capacity) move_to_block(room);
  b = block();
  b->entries()[n] = Entry{&key, &value};
  b->size = n + 1;
  hold(b, n + 1);
  if (b->index != nullptr) {
    b->index->positions.emplace(&key, n);
  } else if (b->size == index_from) {
    b->build_index();
  }
}

void Matching::reserve_past_inline(std::size_t n) {
  if (!on_heap()) {
    if (n > inline_capacity) move_to_block(n);
  } else if (block()->holders == 1 && n > block()->capacity) {
    move_to_block(n);
  }
}

void Matching::move_to_block(std::size_t capacity) {
  const std::size_t n = size();
  void* bytes = ::operator new(sizeof(Block) + capacity * sizeof(Entry));
  Block* moved = new (bytes) Block(static_cast<std::uint32_t>(capacity));
  std::copy(begin(), begin() + n, moved->entries());
  moved->size = static_cast<std::uint32_t>(n);
  if (n >= index_from) moved->build_index();
  if (on_heap()) release();
  hold(moved, static_cast<std::uint32_t>(n));
}

void Matching::release() {
  Block* b = block();
  inline_ = {};
  if (--b->holders > 0) return;
  b->~Block();
  ::operator delete(b);
}

bool operator==(const Matching& a, const Matching& b) {
  if (a.size() != b.size()) return false;
  return std::all_of(a.begin(), a.end(), [&](const Matching::Entry& e) {
    const CXSegment* other = b.find(*e.first);
    return other != nullptr && same_segment(other, e.second);
  });
}

void append_debug_form(std::string& out, const Matching& matching) {
  out.push_back('{');
  append_entries(out, matching.begin(), matching.end(), append_debug_entry);
  out.push_back('}');
}

void append_debug_window(std::string& out, const Matching& matching) {
  out.push_back('{');
  append_window(out, matching, append_debug_entry);
  out.push_back('}');
}

void append_bindings(std::string& out, const Matching& matching) {
  if (matching.empty()) {
    out.append("none");
    return;
  }
  append_window(out, matching, [](std::string& to, const Matching::Entry& entry) {
    append_cut(to, entry.first->text, append_visible);
    to.append(" = ");
    if (entry.second->text.empty()) {
      to.append("\"\"");
    } else {
      append_cut(to, entry.second->text, append_visible);
    }
  });
}

std::string debug_form(const Matching& matching) {
  std::string out;
  append_debug_form(out, matching);
  return out;
}

Matching get_real_matching(std::span<const Matching::Entry> bindings, const Matching& varmap) {
  Matching real;
  real.reserve(bindings.size());
  add_real_bindings(bindings, varmap, real);
  return real;
}

void add_real_bindings(std::span<const Matching::Entry> bindings, const Matching& varmap,
                       Matching& into) {
  // each canonical variable is bound once and stands for a variable of its own: into a
  // matching that binds nothing, the bindings go one after the other
  if (into.empty()) {
    for (const auto& [canonical, value] : bindings) {
      into.append_unbound(real_variable(varmap, *canonical), *value);
    }
    return;
  }
  for (const auto& [canonical, value] : bindings)
    into.insert(real_variable(varmap, *canonical), *value);
}

}  // namespace corrax
