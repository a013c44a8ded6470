#include "common/Gbk.h"

#include <algorithm>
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

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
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
