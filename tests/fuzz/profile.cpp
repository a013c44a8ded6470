// The settings-file format over any bytes: reads never crash, and after a write the written key
// reads back its value while another key keeps its own.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "common/ini.h"

namespace {

// What iniWrite hands over: one line, no NUL.
std::string oneLine(std::string value) {
  return value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3)));
}

std::string trimmed(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(" \t") - first + 1));
}

bool sameName(std::string_view a, std::string_view b) {
  const std::string x = trimmed(a), y = trimmed(b);
  if (x.size() != y.size()) return false;
  for (size_t k = 0; k < x.size(); ++k) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(x[k]) != lower(y[k])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string section = input.ConsumeRandomLengthString(12);
  const std::string key = input.ConsumeRandomLengthString(12);
  const std::string otherKey = input.ConsumeRandomLengthString(12);
  const std::string value = oneLine(input.ConsumeRandomLengthString(40));
  const std::string content = input.ConsumeRemainingBytesAsString();

  const auto otherBefore = cy::profileValue(content, section, otherKey);
  if (!cy::profileNameAllowed(section) || !cy::profileNameAllowed(key)) return 0;

  const std::string updated = cy::profileWithValue(content, section, key, value);
  const auto readBack = cy::profileValue(updated, section, key);
  if (!readBack || *readBack != trimmed(value)) std::abort();
  if (!sameName(key, otherKey) && cy::profileValue(updated, section, otherKey) != otherBefore) {
    std::abort();
  }
  return 0;
}
