// SipHash-1-3, in one pass or fed in parts.
#include "corrax/src/util/hash.h"

#include <bit>
#include <cstring>

namespace corrax {
namespace {

// Mixes bytes into four 64-bit words, eight at a time, and folds them to one hash. The streaming
// hasher and the one-pass function share the block and final steps, so equal bytes hash equally
// however they were split. The streaming side holds bytes back until 64 wait, then compresses them
// together.
inline void sip_round(std::uint64_t v[4]) {
  v[0] += v[1];
  v[1] = std::rotl(v[1], 13);
  v[1] ^= v[0];
  v[0] = std::rotl(v[0], 32);
  v[2] += v[3];
  v[3] = std::rotl(v[3], 16);
  v[3] ^= v[2];
  v[0] += v[3];
  v[3] = std::rotl(v[3], 21);
  v[3] ^= v[0];
  v[2] += v[1];
  v[1] = std::rotl(v[1], 17);
  v[1] ^= v[2];
  v[2] = std::rotl(v[2], 32);
}

inline std::uint64_t load_le(const unsigned char* p) {
  std::uint64_t block;
  // Copied because p may be unaligned; the swap below keeps hashes equal across byte orders.
  std::memcpy(&block, p, 8);
  if constexpr (std::endian::native == std::endian::big) block = __builtin_bswap64(block);
  return block;
}

// One compression round per 8-byte block.
inline void compress_blocks(std::uint64_t v[4], const unsigned char* p, std::size_t blocks) {
  for (std::size_t i = 0; i < blocks; ++i, p += 8) {
    const std::uint64_t m = load_le(p);
    v[3] ^= m;
    sip_round(v);
    v[0] ^= m;
  }
}

// The last, partial block with the total length in its top byte, and three final rounds.
std::uint64_t finalize(std::uint64_t v[4], const unsigned char* tail, std::size_t size,
                       std::uint64_t total) {
  // Only the length modulo 256 survives the shift: 300 leaves 44. At most seven tail bytes follow,
  // so they never reach that top byte.
  std::uint64_t last = total << 56;
  for (std::size_t i = 0; i < size; ++i) last |= static_cast<std::uint64_t>(tail[i]) << (8 * i);
  v[3] ^= last;
  sip_round(v);
  v[0] ^= last;
  v[2] ^= 0xff;
  sip_round(v);
  sip_round(v);
  sip_round(v);
  return v[0] ^ v[1] ^ v[2] ^ v[3];
}

}  // namespace

// Compresses the whole buffer, so it must be full.
void SipHasher13::flush() {
  compress_blocks(v_, buffer_, sizeof buffer_ / 8);
  length_ += sizeof buffer_;
  used_ = 0;
}

void SipHasher13::write(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  while (n > 0) {
    // With 60 bytes waiting and 10 given, takes 4, flushes, then takes 6.
    const std::size_t take = n < sizeof buffer_ - used_ ? n : sizeof buffer_ - used_;
    std::memcpy(buffer_ + used_, p, take);
    used_ += take;
    p += take;
    n -= take;
    if (used_ == sizeof buffer_) flush();
  }
}

std::uint64_t SipHasher13::finish() const {
  // Works on a copy, so writing may continue afterwards.
  std::uint64_t v[4] = {v_[0], v_[1], v_[2], v_[3]};
  const std::size_t blocks = used_ / 8;
  compress_blocks(v, buffer_, blocks);
  return finalize(v, buffer_ + blocks * 8, used_ % 8, length_ + used_);
}

std::uint64_t siphash13(std::string_view bytes) {
  // Must equal the initial v_ of SipHasher13, or the two hashes differ.
  std::uint64_t v[4] = {0x736f6d6570736575ULL, 0x646f72616e646f6dULL, 0x6c7967656e657261ULL,
                        0x7465646279746573ULL};
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t blocks = bytes.size() / 8;
  compress_blocks(v, p, blocks);
  return finalize(v, p + blocks * 8, bytes.size() % 8, bytes.size());
}

}  // namespace corrax
