#include "platform/posix/PosixTextCodec.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace platform::posix {
namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";  // U+FFFD

iconv_t openConverter(const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
  }
  return cd;
}

// Bytes of the (possibly broken) UTF-8 character at the start of `rest`: its lead byte and the
// continuation bytes that follow it, at most as many as the lead byte announces.
size_t utf8CharacterLength(std::string_view rest) {
  const auto lead = static_cast<unsigned char>(rest[0]);
  const size_t announced = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  size_t n = 1;
  while (n < announced && n < rest.size() && (static_cast<unsigned char>(rest[n]) & 0xC0) == 0x80) {
    ++n;
  }
  return n;
}

// Converts all of `in`; `onBad`, given the rest of the input from an unconvertible spot, says how
// many bytes the spot covers and what to write in its place.
template <typename OnBad>
std::string convert(iconv_t cd, std::string_view in, OnBad onBad) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  std::string out;
  out.reserve(in.size() * 2 + 16);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char buffer[4096];
  while (srcLeft > 0) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
    // EILSEQ (bad or unconvertible input) or EINVAL (a sequence cut off at the end).
    const auto [skip, replacement] = onBad(std::string_view(src, srcLeft));
    out += replacement;
    src += skip;
    srcLeft -= skip;
  }
  return out;
}

}  // namespace

PosixTextCodec::PosixTextCodec()
    : toUtf8_(openConverter("UTF-8", "CP936")), toGbk_(openConverter("CP936", "UTF-8")) {}

PosixTextCodec::~PosixTextCodec() {
  iconv_close(static_cast<iconv_t>(toUtf8_));
  iconv_close(static_cast<iconv_t>(toGbk_));
}

std::string PosixTextCodec::gbkToUtf8(std::string_view gbk) {
  std::lock_guard lock(mutex_);
  return convert(static_cast<iconv_t>(toUtf8_), gbk, [](std::string_view) {
    return std::pair<size_t, std::string_view>{1, kReplacementUtf8};
  });
}

std::string PosixTextCodec::utf8ToGbk(std::string_view utf8) {
  std::lock_guard lock(mutex_);
  return convert(static_cast<iconv_t>(toGbk_), utf8, [](std::string_view rest) {
    return std::pair<size_t, std::string_view>{utf8CharacterLength(rest), "?"};
  });
}

}  // namespace platform::posix
