// Reply fields from any text with any markers: never crashes, and agrees with the field rules
// followed step by step.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "common/cy.h"

namespace {

// The field rules step by step, as plainly as they read: the fast reader must agree.
std::string byTheRules(std::string_view text, std::string_view open, std::string_view close) {
  if (text.find(open) == std::string_view::npos || text.find(close) == std::string_view::npos) {
    return {};
  }
  const size_t begin = text.find(open) + open.size();
  const size_t next = text.find(open, begin);
  const std::string_view segment =
      next == std::string_view::npos ? text.substr(begin) : text.substr(begin, next - begin);
  return std::string(segment.substr(0, segment.find(close)));
}

void check(const std::string& text, const std::string& open, const std::string& close) {
  if (cy::getTagValue(text, open, close) != byTheRules(text, open, close)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string open = input.ConsumeRandomLengthString(16);
  const std::string close = input.ConsumeRandomLengthString(16);
  const std::string text = input.ConsumeRemainingBytesAsString();
  check(text, open, close);
  check(text, "[id]", "[/id]");
  check(text, "qlm://", "/");
  cy::isServerReply(text);
  return 0;
}
