#include "corrax/src/matching.h"

#include <algorithm>
#include <new>

#include "corrax/src/util/fatal.h"

namespace corrax {

const CXSegment Matching::heap_mark{};

void Matching::copy_block(const Matching& other) {
  inline_[0] = inline_[1] = Entry{};
  reserve(other.size());
  for (const Entry& e : other) append(e);
}

Matching& Matching::operator=(const Matching& other) {
  if (this != &other) *this = Matching(other);
  return *this;
}

Matching& Matching::operator=(Matching&& other) noexcept {
  if (this != &other) {
    release();
    inline_[0] = std::exchange(other.inline_[0], Entry{});
    inline_[1] = std::exchange(other.inline_[1], Entry{});
  }
  return *this;
}

void Matching::insert(const CXSegment& key, const CXSegment& value) {
  Entry* const first = data();
  for (Entry* e = first; e != first + size(); ++e) {
    if (same_segment(e->first, &key)) {
      e->second = &value;
      return;
    }
  }
  append(Entry{&key, &value});
}

void Matching::append(const Entry& entry) {
  if (!on_heap()) {
    if (inline_[0].first == nullptr) {
      inline_[0] = entry;
      return;
    }
    if (inline_[1].first == nullptr) {
      inline_[1] = entry;
      return;
    }
    grow(2 * inline_capacity);
  } else if (block()->size == block()->capacity) {
    grow(2 * block()->capacity);
  }
  Block* b = block();
  b->entries()[b->size++] = entry;
}

void Matching::reserve(std::size_t n) {
  if (n > (on_heap() ? block()->capacity : inline_capacity)) grow(n);
}

void Matching::grow(std::size_t capacity) {
  const std::size_t n = size();
  void* bytes = ::operator new(sizeof(Block) + capacity * sizeof(Entry));
  Block* grown =
      new (bytes) Block{static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(capacity)};
  std::copy(begin(), end(), grown->entries());
  release();
  inline_[0] = Entry{&heap_mark, reinterpret_cast<const CXSegment*>(grown)};
  inline_[1] = Entry{};
}

void Matching::release() {
  if (on_heap()) ::operator delete(block());
  inline_[0] = inline_[1] = Entry{};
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
  bool first = true;
  for (const auto& [key, value] : matching) {
    if (!first) out.append(", ");
    first = false;
    append_debug_form(out, *key);
    out.append(": ");
    append_debug_form(out, *value);
  }
  out.push_back('}');
}

std::string debug_form(const Matching& matching) {
  std::string out;
  append_debug_form(out, matching);
  return out;
}

Matching get_real_matching(const Matching& matching, const Matching& varmap) {
  Matching real;
  real.reserve(matching.size());
  add_real_bindings(matching, varmap, real);
  return real;
}

void add_real_bindings(const Matching& matching, const Matching& varmap, Matching& into) {
  for (const auto& [canonical, value] : matching) {
    const CXSegment* own = varmap.find(*canonical);
    if (own == nullptr) fatal("no variable for " + debug_form(*canonical) + " in the varmap");
    into.insert(*own, *value);
  }
}

}  // namespace corrax
