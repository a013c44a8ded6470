/*
 * Turns bytes into upper-case hexadecimal text and parses hexadecimal text of either case back
 * into bytes.
 */
#include "common/Hex.h"

namespace cy {
namespace {

// Digit value 0 to 15 in either case; -1 for anything else, which makes fromHex fail.
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string toHex(const unsigned char* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(size * 2);
  for (std::size_t k = 0; k < size; ++k) {
    // High nibble first: byte 0x3C gives '3' then 'C'.
    hex += kDigits[data[k] >> 4];
    hex += kDigits[data[k] & 0x0F];
  }
  return hex;
}

std::optional<std::vector<unsigned char>> fromHex(std::string_view hex) {
  // An odd length is refused here, so hex[k + 1] below stays in range.
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<unsigned char> bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t k = 0; k < hex.size(); k += 2) {
    const int high = digitValue(hex[k]);
    const int low = digitValue(hex[k + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<unsigned char>(high << 4 | low));
  }
  return bytes;
}

}  // namespace cy
