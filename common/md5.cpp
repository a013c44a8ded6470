/*
 * Computes MD5 digests. digest runs transform over each whole 64-byte block of the input, pads the
 * remainder into one or two final blocks in a local buffer, and writes the four state words out
 * little-endian. transform splits a block into sixteen little-endian words, applies four rounds of
 * sixteen steps, and adds the result into the running State. md5Hex hashes text as GBK bytes and
 * renders the 16 digest bytes as 32 upper-case hexadecimal digits.
 */
#include "common/md5.h"

#include <cstdint>
#include <cstring>

#include "common/Gbk.h"
#include "common/Hex.h"

namespace md5 {
namespace {

using Word = std::uint32_t;

// The running chaining values; each block's transform adds into them, and the digest is their
// final bytes.
struct State {
  Word a = 0x67452301, b = 0xEFCDAB89, c = 0x98BADCFE, d = 0x10325476;
};

// Shifts in the steps below run from 4 to 23, so neither shift here reaches 32, which the language
// leaves undefined.
constexpr Word rotl(Word x, int s) {
  return (x << s) | (x >> (32 - s));
}

// Picks y's bit where x is set and z's bit elsewhere, with one operation fewer than (x & y) | (~x
// & z).
constexpr Word f(Word x, Word y, Word z) {
  return z ^ (x & (y ^ z));
}
// Picks x's bit where z is set and y's bit elsewhere.
constexpr Word g(Word x, Word y, Word z) {
  return y ^ (z & (x ^ y));
}
constexpr Word h(Word x, Word y, Word z) {
  return x ^ y ^ z;
}
constexpr Word i(Word x, Word y, Word z) {
  return y ^ (x | ~z);
}

// Each step rewrites one word; the calls below rotate which of the four variables is passed as
// `a`.
template <Word (*Fn)(Word, Word, Word)>
inline void step(Word& a, Word b, Word c, Word d, Word m, Word t, int s) {
  a = b + rotl(a + Fn(b, c, d) + m + t, s);
}

// The byte order is fixed regardless of the host: bytes 01 02 03 04 give 0x04030201.
inline Word loadLittleEndian(const unsigned char* p) {
  return Word(p[0]) | Word(p[1]) << 8 | Word(p[2]) << 16 | Word(p[3]) << 24;
}

// The four rounds of RFC 1321 over one 64-byte block, unrolled.
void transform(State& st, const unsigned char* block) {
  // The message words are loaded once per block; each round reads them in its own order.
  Word m[16];
  for (int k = 0; k < 16; ++k) m[k] = loadLittleEndian(block + 4 * k);
  Word a = st.a, b = st.b, c = st.c, d = st.d;

  step<f>(a, b, c, d, m[0], 0xD76AA478, 7);
  step<f>(d, a, b, c, m[1], 0xE8C7B756, 12);
  step<f>(c, d, a, b, m[2], 0x242070DB, 17);
  step<f>(b, c, d, a, m[3], 0xC1BDCEEE, 22);
  step<f>(a, b, c, d, m[4], 0xF57C0FAF, 7);
  step<f>(d, a, b, c, m[5], 0x4787C62A, 12);
  step<f>(c, d, a, b, m[6], 0xA8304613, 17);
  step<f>(b, c, d, a, m[7], 0xFD469501, 22);
  step<f>(a, b, c, d, m[8], 0x698098D8, 7);
  step<f>(d, a, b, c, m[9], 0x8B44F7AF, 12);
  step<f>(c, d, a, b, m[10], 0xFFFF5BB1, 17);
  step<f>(b, c, d, a, m[11], 0x895CD7BE, 22);
  step<f>(a, b, c, d, m[12], 0x6B901122, 7);
  step<f>(d, a, b, c, m[13], 0xFD987193, 12);
  step<f>(c, d, a, b, m[14], 0xA679438E, 17);
  step<f>(b, c, d, a, m[15], 0x49B40821, 22);

  step<g>(a, b, c, d, m[1], 0xF61E2562, 5);
  step<g>(d, a, b, c, m[6], 0xC040B340, 9);
  step<g>(c, d, a, b, m[11], 0x265E5A51, 14);
  step<g>(b, c, d, a, m[0], 0xE9B6C7AA, 20);
  step<g>(a, b, c, d, m[5], 0xD62F105D, 5);
  step<g>(d, a, b, c, m[10], 0x02441453, 9);
  step<g>(c, d, a, b, m[15], 0xD8A1E681, 14);
  step<g>(b, c, d, a, m[4], 0xE7D3FBC8, 20);
  step<g>(a, b, c, d, m[9], 0x21E1CDE6, 5);
  step<g>(d, a, b, c, m[14], 0xC33707D6, 9);
  step<g>(c, d, a, b, m[3], 0xF4D50D87, 14);
  step<g>(b, c, d, a, m[8], 0x455A14ED, 20);
  step<g>(a, b, c, d, m[13], 0xA9E3E905, 5);
  step<g>(d, a, b, c, m[2], 0xFCEFA3F8, 9);
  step<g>(c, d, a, b, m[7], 0x676F02D9, 14);
  step<g>(b, c, d, a, m[12], 0x8D2A4C8A, 20);

  step<h>(a, b, c, d, m[5], 0xFFFA3942, 4);
  step<h>(d, a, b, c, m[8], 0x8771F681, 11);
  step<h>(c, d, a, b, m[11], 0x6D9D6122, 16);
  step<h>(b, c, d, a, m[14], 0xFDE5380C, 23);
  step<h>(a, b, c, d, m[1], 0xA4BEEA44, 4);
  step<h>(d, a, b, c, m[4], 0x4BDECFA9, 11);
  step<h>(c, d, a, b, m[7], 0xF6BB4B60, 16);
  step<h>(b, c, d, a, m[10], 0xBEBFBC70, 23);
  step<h>(a, b, c, d, m[13], 0x289B7EC6, 4);
  step<h>(d, a, b, c, m[0], 0xEAA127FA, 11);
  step<h>(c, d, a, b, m[3], 0xD4EF3085, 16);
  step<h>(b, c, d, a, m[6], 0x04881D05, 23);
  step<h>(a, b, c, d, m[9], 0xD9D4D039, 4);
  step<h>(d, a, b, c, m[12], 0xE6DB99E5, 11);
  step<h>(c, d, a, b, m[15], 0x1FA27CF8, 16);
  step<h>(b, c, d, a, m[2], 0xC4AC5665, 23);

  step<i>(a, b, c, d, m[0], 0xF4292244, 6);
  step<i>(d, a, b, c, m[7], 0x432AFF97, 10);
  step<i>(c, d, a, b, m[14], 0xAB9423A7, 15);
  step<i>(b, c, d, a, m[5], 0xFC93A039, 21);
  step<i>(a, b, c, d, m[12], 0x655B59C3, 6);
  step<i>(d, a, b, c, m[3], 0x8F0CCC92, 10);
  step<i>(c, d, a, b, m[10], 0xFFEFF47D, 15);
  step<i>(b, c, d, a, m[1], 0x85845DD1, 21);
  step<i>(a, b, c, d, m[8], 0x6FA87E4F, 6);
  step<i>(d, a, b, c, m[15], 0xFE2CE6E0, 10);
  step<i>(c, d, a, b, m[6], 0xA3014314, 15);
  step<i>(b, c, d, a, m[13], 0x4E0811A1, 21);
  step<i>(a, b, c, d, m[4], 0xF7537E82, 6);
  step<i>(d, a, b, c, m[11], 0xBD3AF235, 10);
  step<i>(c, d, a, b, m[2], 0x2AD7D2BB, 15);
  step<i>(b, c, d, a, m[9], 0xEB86D391, 21);

  // Adding rather than replacing chains each block onto all the ones before it.
  st.a += a;
  st.b += b;
  st.c += c;
  st.d += d;
}

// Writes the low `bytes` bytes of v, least significant first.
void storeLittleEndian(unsigned char* p, std::uint64_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) p[k] = static_cast<unsigned char>(v >> (8 * k));
}

}  // namespace

Digest digest(const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  State st;
  // For size 100, whole is 64 and the 36 remaining bytes go through the tail buffer.
  const std::size_t whole = size - size % 64;
  for (std::size_t off = 0; off < whole; off += 64) transform(st, p + off);

  // The tail, the 0x80 byte, zeros up to 56 modulo 64 and the length in bits fill one or two
  // final blocks.
  unsigned char tail[128] = {};
  const std::size_t rest = size - whole;
  if (rest > 0) std::memcpy(tail, p + whole, rest);
  // rest is at most 63, so the marker always fits in the first tail block.
  tail[rest] = 0x80;
  // A remainder under 56 leaves room for the 8-byte length in one block: with rest 36 the length
  // sits at bytes 56 to 63; with rest 60 it takes a second block, at bytes 120 to 127.
  const std::size_t tailSize = rest < 56 ? 64 : 128;
  // The length is stored in bits, as a 64-bit little-endian count.
  storeLittleEndian(tail + tailSize - 8, static_cast<std::uint64_t>(size) * 8, 8);
  for (std::size_t off = 0; off < tailSize; off += 64) transform(st, tail + off);

  Digest out;
  storeLittleEndian(out.data(), st.a, 4);
  storeLittleEndian(out.data() + 4, st.b, 4);
  storeLittleEndian(out.data() + 8, st.c, 4);
  storeLittleEndian(out.data() + 12, st.d, 4);
  return out;
}

std::string md5Hex(std::string_view text) {
  // ASCII text is its own GBK bytes; only other text needs converting.
  const Digest d = cy::isAscii(text) ? digest(text.data(), text.size()) : [&] {
    const std::string bytes = cy::toGbk(text);
    return digest(bytes.data(), bytes.size());
  }();
  // Hex digits come out in digest byte order, two per byte.
  return cy::toHex(d.data(), d.size());
}

}  // namespace md5
