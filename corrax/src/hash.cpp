/*
 * Folds bytes into four state words as 8-byte blocks, with up to seven leftover bytes waiting in
 * the tail. Single-byte and bulk writes share one length, whose low three bits tell how full the
 * tail is. Finishing mixes copies, so writing may continue afterwards.
 */
#include "corrax/src/hash.h"

#include <bit>
#include <cstring>

namespace corrax {
namespace {

inline void round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1;
  v1 = std::rotl(v1, 13);
  v1 ^= v0;
  v0 = std::rotl(v0, 32);
  v2 += v3;
  v3 = std::rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = std::rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = std::rotl(v1, 17);
  v1 ^= v2;
  v2 = std::rotl(v2, 32);
}

}  // namespace

void SipHasher13::compress(std::uint64_t block) {
  v3_ ^= block;
  round(v0_, v1_, v2_, v3_);
  v0_ ^= block;
}

void SipHasher13::write_byte(std::uint8_t byte) {
  const unsigned filled = static_cast<unsigned>(length_ & 7);
  // With length_ at 10, two bytes are pending and this one lands in bits 16 to 23.
  tail_ |= static_cast<std::uint64_t>(byte) << (8 * filled);
  ++length_;
  if (filled == 7) {
    compress(tail_);
    tail_ = 0;
  }
}

void SipHasher13::write(std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  // top up a partly filled block byte by byte, then take whole blocks at once
  while (n > 0 && (length_ & 7) != 0) {
    write_byte(static_cast<std::uint8_t>(*p++));
    --n;
  }
  // Here either no input is left or tail_ is empty, so whole blocks can bypass it.
  while (n >= 8) {
    std::uint64_t block;
    std::memcpy(&block, p, 8);
    // Keeps the block equal to what write_byte would build.
    if constexpr (std::endian::native == std::endian::big) block = __builtin_bswap64(block);
    compress(block);
    length_ += 8;
    p += 8;
    n -= 8;
  }
  while (n > 0) {
    write_byte(static_cast<std::uint8_t>(*p++));
    --n;
  }
}

std::uint64_t SipHasher13::finish() const {
  std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  // At most seven bytes are pending, so the top byte is free for the length modulo 256: 259 gives
  // 3.
  const std::uint64_t last = tail_ | (length_ << 56);
  v3 ^= last;
  round(v0, v1, v2, v3);
  v0 ^= last;
  v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

std::uint64_t siphash13(std::string_view bytes) {
  SipHasher13 hasher;
  hasher.write(bytes);
  return hasher.finish();
}

}  // namespace corrax
