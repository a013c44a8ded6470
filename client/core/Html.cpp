/*
 * Escapes site text for the client's pages. escapeText replaces the five markup characters with
 * references. escapeUnquotedAttribute keeps only an allow-list and writes every other byte as a
 * decimal reference.
 */
#include "client/core/Html.h"

#include <string_view>

namespace client {
namespace {

// The decimal form of the byte, e.g. a space (32) becomes "&#32;".
std::string characterReference(unsigned char c) {
  return "&#" + std::to_string(c) + ";";
}

bool isAddressCharacter(unsigned char c) {
  static constexpr std::string_view punctuation = "-._~:/?#[]@!$()*+,;%";
  // Bytes of 0x80 and up pass so UTF-8 text stays intact; '=', quotes, '<', '>', '&', '`' and
  // blanks are not in the list.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80 ||
         punctuation.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string escapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string escapeUnquotedAttribute(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (isAddressCharacter(byte)) {
      out += c;
    } else {
      out += characterReference(byte);
    }
  }
  return out;
}

}  // namespace client
