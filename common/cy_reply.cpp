#include <cstring>

#include "common/cy.h"

namespace cy {
namespace {

constexpr size_t npos = std::string_view::npos;

// The first occurrence of `needle` in `text` at or after `from`. The C library's memmem, where
// there is one, scans a reply several times faster than a byte-by-byte search.
size_t findFrom(std::string_view text, std::string_view needle, size_t from = 0) {
#if defined(__GLIBC__)
  if (from > text.size() || text.size() - from < needle.size()) return npos;
  if (needle.empty()) return from;
  const void* at = memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
  return at == nullptr ? npos : static_cast<size_t>(static_cast<const char*>(at) - text.data());
#else
  return text.find(needle, from);
#endif
}

}  // namespace

std::string getTagValue(std::string_view text, std::string_view open, std::string_view close) {
  const size_t openAt = findFrom(text, open);
  if (openAt == npos) return {};
  const size_t begin = openAt + open.size();
  const size_t nextOpen = findFrom(text, open, begin);
  const std::string_view segment = text.substr(begin, nextOpen == npos ? npos : nextOpen - begin);
  const size_t closeAt = findFrom(segment, close);
  if (closeAt != npos) return std::string(segment.substr(0, closeAt));
  // Without a closing marker in the segment, the field counts only if one occurs elsewhere.
  return findFrom(text, close) == npos ? std::string() : std::string(segment);
}

bool isServerReply(std::string_view reply) {
  return findFrom(reply, "success:") != npos || findFrom(reply, "error:") != npos;
}

}  // namespace cy
