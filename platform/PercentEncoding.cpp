/*
 * Builds the result in one pass, reserving the input's length because encoding never shrinks it;
 * accepted bytes pass through unchanged.
 */
#include "platform/PercentEncoding.h"

namespace platform {

std::string percentEncode(std::string_view text, bool (*keep)(unsigned char byte)) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (keep(byte)) {
      out += c;
      continue;
    }
    out += '%';
    // High nibble first: byte 0xE4 gives %E4.
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
  }
  return out;
}

}  // namespace platform
