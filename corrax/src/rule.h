// A rule's record: what a told rule is made of (its antecedents, consequents and output,
// kept in place as its body), a rule on its way through the inference loop (its body, the
// antecedent it waits for and its bindings so far), and the display form the trace log shows.
// Rule sets (ruletree) index rules; activations carry them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "corrax/src/matching.h"
#include "corrax/src/segment.h"
#include "corrax/src/util/arena.h"

namespace corrax {

// One antecedent of a rule. The texts are views into the knowledge base's caches.
struct Antecedents {
  std::optional<std::string_view> fact;  // absent once read into paths and indexed
  std::string_view transforms;           // empty when the antecedent has none
  std::string_view conditions;           // empty when the antecedent has none
};

// The consequent texts of a rule, in text order. Almost every rule has one, so it lives
// inline; appending is out of line, which also keeps GCC's sanitizer builds from a false
// "may be used uninitialized" on the inline storage.
class Consequents {
 public:
  Consequents() = default;
  Consequents(std::initializer_list<std::string_view> texts) : texts_(texts) {}

  void push_back(std::string_view text);
  bool empty() const { return texts_.empty(); }
  std::size_t size() const { return texts_.size(); }
  std::string_view operator[](std::size_t i) const { return texts_[i]; }
  auto begin() const { return texts_.begin(); }
  auto end() const { return texts_.end(); }

 private:
  absl::InlinedVector<std::string_view, 1> texts_;
};

// Where a rule was told, for messages that point at it: the telling of its knowledge base
// (counted from 1; 0 when nobody said) and the bytes of the rule in that telling's text.
struct ToldAt {
  std::uint32_t telling = 0;
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};

// A rule's antecedents in text order, as told.
using AntecedentList = absl::InlinedVector<Antecedents, 2>;

// A text of a rule as its body keeps it, present or not: a view of 12 bytes (a rule's texts
// stay in place in the knowledge base's caches) and a flag, where an optional view takes 24.
class KeptText {
 public:
  KeptText() = default;
  explicit KeptText(std::optional<std::string_view> text)
      : text_(text.value_or(std::string_view())), present_(text.has_value()) {}

  std::optional<std::string_view> get() const {
    if (!present_) return std::nullopt;
    return text_.view();
  }

 private:
  SegmentText text_;
  bool present_ = false;
};

// One antecedent as a rule's body keeps it.
class KeptAntecedent {
 public:
  explicit KeptAntecedent(const Antecedents& a)
      : fact_(a.fact), transforms_(a.transforms), conditions_(a.conditions) {}

  Antecedents get() const { return {fact_.get(), transforms_.view(), conditions_.view()}; }

 private:
  KeptText fact_;
  SegmentText transforms_;
  SegmentText conditions_;
};

// A run of a body's antecedents, read as Antecedents.
class AntecedentRange {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Antecedents;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Antecedents;

    Iterator() = default;
    explicit Iterator(const KeptAntecedent* at) : at_(at) {}
    Antecedents operator*() const { return at_->get(); }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++at_;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) = default;

   private:
    const KeptAntecedent* at_ = nullptr;
  };

  AntecedentRange(const KeptAntecedent* first, const KeptAntecedent* last)
      : first_(first), last_(last) {}

  Iterator begin() const { return Iterator(first_); }
  Iterator end() const { return Iterator(last_); }
  std::size_t size() const { return static_cast<std::size_t>(last_ - first_); }
  bool empty() const { return first_ == last_; }
  Antecedents operator[](std::size_t i) const { return first_[i].get(); }
  // REQUIRES: not empty.
  Antecedents front() const { return first_->get(); }

 private:
  const KeptAntecedent* first_;
  const KeptAntecedent* last_;
};

// What a told rule is made of and never changes while it is matched: its antecedents in
// text order (at least one), its consequents and its output section, if any. Rules mostly
// have two antecedents, which live inline. Bodies are kept for every rule told, so their
// texts are kept compactly.
struct RuleBody {
  absl::InlinedVector<KeptAntecedent, 2> antecedents;
  Consequents consequents;
  KeptText output;
  ToldAt told{};
};

// A rule on its way through the inference loop: its body, which antecedent it waits for, and
// the bindings of the antecedents matched so far. Only `matched` and the position change, so
// copying a rule copies a few words and its bindings; the body stays in place.
class CXRule {
 public:
  // The rule of the empty body: no antecedent fact, no sections, no consequents, no output.
  CXRule();
  // The rule as told: waiting for the first antecedent of `body`, nothing bound.
  // REQUIRES: `body` outlives the rule and every copy of it.
  explicit CXRule(const RuleBody& body) : body_(&body) {}

  // The antecedent the rule waits for; its fact is absent once read and indexed.
  Antecedents antecedents() const {
    Antecedents current = body_->antecedents[current_].get();
    if (fact_absent_) current.fact.reset();
    return current;
  }
  // The antecedents still to match, in text order.
  AntecedentRange more_antecedents() const {
    const KeptAntecedent* all = body_->antecedents.data();
    return AntecedentRange(all + current_ + 1, all + body_->antecedents.size());
  }
  const Consequents& consequents() const { return body_->consequents; }
  std::optional<std::string_view> output() const { return body_->output.get(); }
  // What the rule is made of, the same for every copy of the told rule.
  const RuleBody& body() const { return *body_; }

  // Makes the current antecedent's fact absent: it has been read into paths.
  void clear_fact() { fact_absent_ = true; }
  // Takes the first of `more_antecedents` as the antecedent to wait for, its fact present.
  // REQUIRES: more_antecedents() is not empty.
  void take_next_antecedent() {
    ++current_;
    fact_absent_ = false;
  }

  Matching matched;  // bindings of the matched antecedents

 private:
  // what the rules a rule set stores have in common is kept apart from their bindings
  friend class RuleStore;
  CXRule(const RuleBody* body, std::uint32_t current, bool fact_absent, Matching bound)
      : matched(std::move(bound)), body_(body), current_(current), fact_absent_(fact_absent) {}

  const RuleBody* body_;
  std::uint32_t current_ = 0;  // index of the current antecedent in the body
  bool fact_absent_ = false;
};

// The bodies of the told rules, kept in place as long as their owner, so that rules (and
// their copies in the trees and queues) may refer to them.
class RuleBodies {
 public:
  RuleBodies() = default;
  RuleBodies(const RuleBodies&) = delete;
  RuleBodies& operator=(const RuleBodies&) = delete;
  RuleBodies(RuleBodies&&) = default;
  RuleBodies& operator=(RuleBodies&&) = default;

  // A rule over a new body, waiting for the first of `antecedents`. Consumes the parts.
  // REQUIRES: antecedents is not empty.
  CXRule add(AntecedentList antecedents, Consequents consequents,
             std::optional<std::string_view> output, ToldAt told = {});

  std::size_t size() const { return bodies_.size(); }
  // Body number `i`, in the order they were added. REQUIRES: i < size().
  const RuleBody& operator[](std::size_t i) const { return bodies_[i]; }

 private:
  Pool<RuleBody> bodies_;
};

// A rule's rendering shows at most this many of the antecedents still to come: past it the
// first and the last half of this many, with a line "…[N antecedents left out]…" between.
inline constexpr std::size_t max_shown_antecedents = 20;

// Appends the rendering of a rule written after "ADDING RULE " in the trace log, its texts
// shown as append_visible shows them. A rule's record stays short however long the rule: of
// its antecedents still to come and of its bindings (append_debug_window) it shows a window,
// the whole of both for ordinary rules.
void append_display_form(std::string& out, const CXRule& rule);
std::string display_form(const CXRule& rule);

}  // namespace corrax
