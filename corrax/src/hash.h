// SipHash-1-3 with both 64-bit keys zero: the key of every interned segment and the
// identity of every path. Deterministic across runs and platforms (bit-exact with the
// reference function). Input can be fed in pieces; the result depends only on the
// concatenated bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corrax {

// Streaming SipHash-1-3 state. Feed bytes with `write`, read the hash with `finish`.
class SipHasher13 {
 public:
  void write(std::string_view bytes);
  void write_byte(std::uint8_t byte);
  std::uint64_t finish() const;

 private:
  void compress(std::uint64_t block);

  std::uint64_t v0_ = 0x736f6d6570736575ULL;
  std::uint64_t v1_ = 0x646f72616e646f6dULL;
  std::uint64_t v2_ = 0x6c7967656e657261ULL;
  std::uint64_t v3_ = 0x7465646279746573ULL;
  std::uint64_t tail_ = 0;     // pending bytes, little-endian
  std::uint64_t length_ = 0;   // bytes written so far
};

// SipHash-1-3 of one byte string.
std::uint64_t siphash13(std::string_view bytes);

// Hasher for maps keyed by a value that already is a SipHash (a path identity): the key is
// its own hash.
struct IdentityHash {
  std::size_t operator()(std::uint64_t key) const { return static_cast<std::size_t>(key); }
};

}  // namespace corrax
