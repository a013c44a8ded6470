// The GBK decoder on any bytes: never crashes, always yields valid UTF-8 of bounded size; the
// encoder on any bytes yields bounded output.
#include <cstdlib>
#include <string_view>

#include "platform/posix/PosixTextCodec.h"

namespace {

bool validUtf8(std::string_view s) {
  for (size_t k = 0; k < s.size();) {
    const auto b = static_cast<unsigned char>(s[k]);
    const size_t n = b < 0x80           ? 1
                     : (b >> 5) == 0x6  ? 2
                     : (b >> 4) == 0xE  ? 3
                     : (b >> 3) == 0x1E ? 4
                                        : 0;
    if (n == 0 || k + n > s.size()) return false;
    for (size_t j = 1; j < n; ++j) {
      if ((static_cast<unsigned char>(s[k + j]) & 0xC0) != 0x80) return false;
    }
    k += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::posix::PosixTextCodec codec;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string text = codec.gbkToUtf8(bytes);
  // A GBK byte or pair is at most one character of the Basic Multilingual Plane.
  if (!validUtf8(text) || text.size() > 3 * size) std::abort();

  const std::string gbk = codec.utf8ToGbk(bytes);
  if (gbk.size() > 2 * size) std::abort();
  if (codec.gbkToUtf8(codec.utf8ToGbk(text)).size() > text.size()) std::abort();
  return 0;
}
