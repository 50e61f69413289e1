// SipHash-1-3 with both 64-bit keys zero: the key of every interned segment and the
// identity of every path. Deterministic across runs and platforms (bit-exact with the
// reference function). Input can be fed in pieces; the result depends only on the
// concatenated bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corrax {

// Streaming SipHash-1-3 state. Feed bytes with `write`, read the hash with `finish`. Bytes
// are gathered in a small buffer and compressed a buffer at a time, so feeding a key in
// many short pieces costs little more than hashing it in one piece.
class SipHasher13 {
 public:
  void write(std::string_view bytes);
  void write_byte(std::uint8_t byte) {
    buffer_[used_++] = byte;
    if (used_ == sizeof buffer_) flush();
  }
  std::uint64_t finish() const;

 private:
  void flush();

  std::uint64_t v_[4] = {0x736f6d6570736575ULL, 0x646f72616e646f6dULL, 0x6c7967656e657261ULL,
                         0x7465646279746573ULL};
  std::uint64_t length_ = 0;  // bytes compressed so far
  std::size_t used_ = 0;      // bytes waiting in buffer_
  unsigned char buffer_[64];
};

// SipHash-1-3 of one byte string.
std::uint64_t siphash13(std::string_view bytes);

// `h` with `key`, a value already spread like a SipHash (a path identity), folded in by one
// multiplication, whose top bits then depend on every key folded: for choosing a slot by
// several identities.
inline std::uint64_t fold_spread(std::uint64_t h, std::uint64_t key) {
  return (h ^ key) * 0x9e3779b97f4a7c15ULL;
}

// Hasher for maps keyed by a value that already is a SipHash (a path identity): the key is
// its own hash.
struct IdentityHash {
  std::size_t operator()(std::uint64_t key) const { return static_cast<std::size_t>(key); }
};

}  // namespace corrax
