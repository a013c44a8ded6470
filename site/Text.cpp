/*
 * Text helpers shared by the site: GBK and UTF-8 conversion through iconv, UTF-8 validation,
 * uppercase MD5 hex through OpenSSL, HTML and JSON escaping, trimming and ASCII lower-casing, and
 * parsers for data files, money and counts. utf8ToGbk always returns text and puts '?' in place of
 * characters it cannot convert, while gbkToUtf8 reports failure. asUtf8 tries validation first,
 * then GBK decoding, then a byte-by-byte fallback. parseFieldList and forEachDataLine report bad
 * input as SiteDataError, which forEachDataLine prefixes with the file name and line number.
 */
#include "site/Text.h"

#include <iconv.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>

namespace site {

namespace {

// One conversion with iconv. On a character the target cannot hold, `onBad` decides: append a
// replacement and skip `skip` input bytes, or give up (return false).
template <typename OnBad>
bool convert(const char* to, const char* from, std::string_view in, std::string& out, OnBad onBad) {
  iconv_t cd = iconv_open(to, from);
  // If the pair of encodings cannot be opened, the function returns false and out is left
  // untouched.
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.clear();
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char buffer[1024];
  bool ok = true;
  while (srcLeft > 0) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer, dst - buffer);
    // E2BIG only means the 1024-byte buffer filled. It has already been flushed into out, so the
    // loop simply continues. Success also continues, and the loop ends when srcLeft reaches 0.
    if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
    size_t skip = 0;
    // On an invalid or incomplete sequence, the remaining input goes to onBad, which chooses how
    // many bytes to skip.
    if (!onBad(std::string_view(src, srcLeft), out, skip)) {
      ok = false;
      break;
    }
    src += skip;
    srcLeft -= skip;
  }
  iconv_close(cd);
  return ok;
}

size_t utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  // Continuation bytes and leads above 0xF7 count as length 1.
  return 1;
}

}  // namespace

std::string utf8ToGbk(std::string_view utf8) {
  std::string out;
  convert("GBK", "UTF-8", utf8, out, [](std::string_view rest, std::string& o, size_t& skip) {
    o += '?';
    // At least one byte is always skipped. min keeps a truncated sequence at the end of the input
    // from skipping past it.
    skip = std::min(rest.size(), utf8SequenceLength(static_cast<unsigned char>(rest[0])));
    return true;
  });
  return out;
}

bool gbkToUtf8(std::string_view gbk, std::string& utf8) {
  return convert("UTF-8", "GBK", gbk, utf8,
                 [](std::string_view, std::string&, size_t&) { return false; });
}

bool isValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    auto lead = static_cast<unsigned char>(bytes[i]);
    size_t len = utf8SequenceLength(lead);
    // Rejects a lone continuation byte, the leads 0xC0 and 0xC1, and leads above 0xF4. A sequence
    // running past the end fails on the next check.
    if (lead >= 0x80 && (len == 1 || lead == 0xC0 || lead == 0xC1 || lead > 0xF4)) return false;
    if (i + len > bytes.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

std::string asUtf8(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  // Bytes that are neither valid UTF-8 nor GBK fall through to the pass below, which keeps ASCII
  // and turns every other byte into U+FFFD.
  if (gbkToUtf8(bytes, out)) return out;
  out.clear();
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) < 0x80) {
      out += c;
    } else {
      out += "\xEF\xBF\xBD";
    }
  }
  return out;
}

std::string md5Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  // Uppercase digits give 32 characters for MD5. verifyLocked compares idkey with this text
  // exactly.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0F];
  }
  return out;
}

std::string md5OfGbk(std::string_view utf8) {
  return md5Hex(utf8ToGbk(utf8));
}

std::string htmlEscape(std::string_view text) {
  std::string out;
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

std::string jsonEscape(std::string_view utf8) {
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char code[8];
          std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(c));
          out += code;
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string trim(std::string_view text) {
  // Only space, tab, CR and LF count as whitespace. Text made of nothing else returns empty.
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(begin, end - begin + 1));
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

FieldList parseFieldList(std::string_view text) {
  FieldList fields;
  // Blank text means no fields rather than an error.
  if (trim(text).empty()) return fields;
  size_t start = 0;
  while (start <= text.size()) {
    size_t bar = text.find('|', start);
    std::string_view item =
        text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
    size_t eq = item.find('=');
    // Splits at the first '=', so "x=a=b" gives the value "a=b". An item with no '=' or a blank
    // name throws, so "a=1||b=2" fails on its empty middle item.
    std::string name = eq == std::string_view::npos ? std::string() : trim(item.substr(0, eq));
    if (name.empty()) {
      throw SiteDataError("expected name=value, found \"" + trim(item) + "\"");
    }
    fields.emplace_back(name, trim(item.substr(eq + 1)));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return fields;
}

void forEachDataLine(const std::filesystem::path& file,
                     const std::function<void(std::string_view line)>& handle) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw SiteDataError(file.string() + ": cannot be read");
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::string place = file.filename().string() + ":" + std::to_string(number) + ": ";
    // Validity is checked before trimming and before comments are skipped, so comment lines must
    // be UTF-8 too.
    if (!isValidUtf8(line)) throw SiteDataError(place + "the file must be UTF-8");
    std::string text = trim(line);
    if (text.empty() || text[0] == '#') continue;
    try {
      handle(text);
    } catch (const SiteDataError& e) {
      throw SiteDataError(place + e.what());
    }
  }
}

bool parseCents(std::string_view text, long long& cents) {
  size_t dot = text.find('.');
  std::string_view whole = text.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  long long units = 0;
  // "12" gives 1200, "12.5" gives 1250 and "12.05" gives 1205. "12.", ".5", "1.234" and anything
  // with a sign are rejected, and cents is left unchanged.
  if (!parseCount(whole, units) || fraction.size() > 2) return false;
  if (dot != std::string_view::npos && fraction.empty()) return false;
  long long part = 0;
  if (!fraction.empty() && !parseCount(fraction, part)) return false;
  if (fraction.size() == 1) part *= 10;
  cents = units * 100 + part;
  return true;
}

std::string formatCents(long long cents) {
  char text[32];
  // 1205 becomes "12.05".
  std::snprintf(text, sizeof text, "%lld.%02lld", cents / 100, cents % 100);
  return text;
}

bool parseCount(std::string_view text, long long& value) {
  // At most 15 digits keeps the value below 10^15, well inside long long, so from_chars cannot
  // overflow and parseCents can multiply by 100. When the check fails, value is left untouched.
  if (text.empty() || text.size() > 15) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  std::from_chars(text.data(), text.data() + text.size(), value);
  return true;
}

}  // namespace site
