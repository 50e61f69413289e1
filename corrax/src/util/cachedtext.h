// A text that stays in place and unchanged as long as the readers it is given to: a text of a
// store that keeps every text it is given and never moves or changes one (the knowledge base's
// text caches). The reader remembers the readings of such texts by where they lie, so its
// cached calls take only this type, and only such a store, or a record that holds what the
// store gave, makes one.
#pragma once

#include <string_view>

namespace corrax {

class CachedText {
 public:
  CachedText() = default;
  // REQUIRES: `text` stays in place and unchanged as long as every reader it is given to.
  static CachedText kept(std::string_view text) { return CachedText(text); }

  std::string_view view() const { return text_; }
  operator std::string_view() const { return text_; }  // implicit: reads as the text itself

  // The same place and size: the same text.
  friend bool operator==(CachedText a, CachedText b) {
    return a.text_.data() == b.text_.data() && a.text_.size() == b.text_.size();
  }

 private:
  explicit CachedText(std::string_view text) : text_(text) {}

  std::string_view text_;
};

}  // namespace corrax
