/*
 * Wraps the machine's HTTP and settings services so that each request and each settings write
 * leaves a trace event, with password values masked in the trace. The wrapped service itself still
 * receives the real request or value.
 */
#include "platform/headless/RecordingServices.h"

#include <algorithm>
#include <cctype>

namespace platform::headless {

namespace {

// Strips blanks at both ends and lowercases, so a key written " Pass " still counts as the
// credential key.
std::string trimmedLower(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

// Copies the URL piece by piece and masks only a "pass=" that starts a query field. "a?pass=x&b"
// becomes "a?pass=***&b". In "?bypass=1" the character before "pass=" is not '?' or '&', so
// scanning just resumes after it.
std::string maskPassword(std::string_view url) {
  std::string out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t found = url.find("pass=", at);
    if (found == std::string_view::npos) break;
    const bool fieldStart = found > 0 && (url[found - 1] == '?' || url[found - 1] == '&');
    const std::size_t valueStart = found + 5;
    out.append(url.substr(at, valueStart - at));
    at = valueStart;
    if (!fieldStart) continue;
    // The value ends at the next '&' or '#', or at the end of the URL. An empty value, as in
    // "?pass=&x", is left as it is.
    const std::size_t valueEnd = std::min(url.find_first_of("&#", valueStart), url.size());
    if (valueEnd > valueStart) out += kMasked;
    at = valueEnd;
  }
  out.append(url.substr(at));
  return out;
}

HttpResponse RecordingHttp::get(const HttpRequest& request) {
  HttpResponse response;
  if (inner_)
    response = inner_->get(request);
  else
    response.error = "no HTTP service";
  // Traced after the inner call returns, so the line records the outcome; the status is added only
  // for a complete response.
  auto line = trace_.event("http").add("url", maskPassword(request.url));
  line.add("complete", response.complete);
  if (response.complete) line.add("status", response.status);
  return response;
}

void RecordingObserver::settingWritten(const std::string& file, const std::string& section,
                                       const std::string& key, const std::string& value) {
  // An empty value under "pass" is traced as written, and any other value there is masked. The
  // inner observer still gets the real value.
  const bool secret = trimmedLower(key) == "pass" && !value.empty();
  trace_.event("setting")
      .add("file", file)
      .add("section", section)
      .add("key", key)
      .add("value", secret ? std::string(kMasked) : value);
  if (inner_) inner_->settingWritten(file, section, key, value);
}

}  // namespace platform::headless
