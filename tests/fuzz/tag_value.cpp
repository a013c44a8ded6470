// Reply fields from any text with any markers: never crashes, and the value is always the text
// right after the first opening marker, free of the closing marker and of a further opening one.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "common/cy.h"

namespace {

void check(const std::string& text, const std::string& open, const std::string& close) {
  const std::string value = cy::getTagValue(text, open, close);
  if (value.empty()) return;
  const size_t at = text.find(open);
  const bool holds = at != std::string::npos &&
                     text.compare(at + open.size(), value.size(), value) == 0 &&
                     (close.empty() || value.find(close) == std::string::npos) &&
                     (open.empty() || value.find(open) == std::string::npos);
  if (!holds) std::abort();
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
