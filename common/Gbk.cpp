#include "common/Gbk.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "platform/Services.h"

namespace cy {
namespace {

platform::TextCodec& codec() {
  platform::TextCodec* c = platform::services().codec;
  if (c == nullptr) throw std::logic_error("no text codec is installed");
  return *c;
}

}  // namespace

// Eight bytes at a time: a word is ASCII when none of its bytes has the top bit set.
bool isAscii(std::string_view text) {
  size_t k = 0;
  for (; k + 8 <= text.size(); k += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + k, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(k), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ASCII is the same in both encodings.
std::string toGbk(std::string_view utf8) {
  return isAscii(utf8) ? std::string(utf8) : codec().utf8ToGbk(utf8);
}

std::string fromGbk(std::string_view gbk) {
  return isAscii(gbk) ? std::string(gbk) : codec().gbkToUtf8(gbk);
}

}  // namespace cy
