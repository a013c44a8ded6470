#include "common/Files.h"
#include "common/Gbk.h"
#include "common/cy.h"

namespace cy {
namespace {

void letPendingEventsRun() {
  if (platform::UiHooks* ui = platform::services().ui) ui->processPendingEvents();
}

}  // namespace

std::string readTextFile(const std::string& path) {
  const std::optional<std::string> bytes = readWholeFile(path);
  if (!bytes) return {};
  // CR and LF never occur inside a GBK double-byte character, so lines can be cut after decoding.
  const std::string text = fromGbk(*bytes);
  std::string result;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t cr = text.find('\r', pos);
    const size_t end = cr == std::string::npos ? text.size() : cr;
    const std::string_view line = std::string_view(text).substr(pos, end - pos);
    pos = end;
    if (pos < text.size()) pos += text.compare(pos, 2, "\r\n") == 0 ? 2 : 1;
    letPendingEventsRun();
    result.append(line);
    result.append("\r\n");
  }
  if (result.ends_with("\r\n")) result.resize(result.size() - 2);
  return result;
}

}  // namespace cy
