/*
 * Issues HTTP GET requests through the installed platform HTTP service and turns the replies into
 * text, bytes or a saved file. httpGetText adds a random cache-busting parameter and accepts only
 * a complete status-200 reply, which it decodes as GBK. The two download functions share
 * downloadBody, which keeps any complete body whatever its status and reports failures in a
 * message box. downloadToFile writes only when a body came back.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "common/Files.h"
#include "common/Gbk.h"
#include "common/cy.h"

namespace cy {
namespace {

using platform::Bytes;
using platform::HttpResponse;

HttpResponse fetch(platform::HttpRequest request) {
  platform::Http* http = platform::services().http;
  // Without an installed service, the caller gets a response that holds only this error text.
  if (http == nullptr) {
    HttpResponse none;
    none.error = "no HTTP service is installed";
    return none;
  }
  return http->get(request);
}

std::string withCacheBuster(const std::string& url) {
  // 'a?x=1' becomes 'a?x=1&sjs=' plus eight random code characters; a URL without '?' starts the
  // query instead.
  return url + (url.find('?') != std::string::npos ? "&sjs=" : "?sjs=") + randomCode(8);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // Passing both ends makes std::equal compare lengths too, so 'GBK' never matches 'GBK2'.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

void messageBox(const std::string& text, const std::string& title, platform::MessageIcon icon) {
  if (platform::UiHooks* ui = platform::services().ui) ui->messageBox(text, title, icon);
}

// The body of a download, or nothing when it failed (after telling the user). A reply that began
// but did not arrive whole is a failed download; a request that never got a reply reports the
// transport's own description.
std::optional<Bytes> downloadBody(const std::string& url) {
  platform::HttpRequest request;
  request.url = url;
  HttpResponse response = fetch(request);
  // A complete body is returned whatever its status, so an error page downloads like any file.
  if (response.complete) return std::move(response.body);
  if (response.status != 0) {
    messageBox("下载失败! ", "", platform::MessageIcon::None);
  } else {
    messageBox(response.error, "错误 ", platform::MessageIcon::Information);
  }
  return std::nullopt;
}

}  // namespace

std::string httpGetText(const std::string& url, const platform::HttpTimeouts& timeouts) {
  if (url.find("http") == std::string::npos) return {};
  platform::HttpRequest request;
  request.url = withCacheBuster(url);
  request.timeouts = timeouts;
  const HttpResponse response = fetch(request);
  if (!response.complete || response.status != 200) return {};
  return bytesToText(response.body, "GBK");
}

std::string bytesToText(const Bytes& bytes, std::string_view charset) {
  static constexpr std::array<std::string_view, 4> gbkNames = {"GBK", "GB2312", "CP936", "936"};
  const bool isGbk = std::any_of(gbkNames.begin(), gbkNames.end(), [&](std::string_view n) {
    return equalsIgnoringCase(n, charset);
  });
  if (!isGbk) return {};
  return fromGbk(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Bytes downloadBytes(const std::string& url) {
  return downloadBody(url).value_or(Bytes{});
}

void downloadToFile(const std::string& url, const std::string& path) {
  const std::optional<Bytes> body = downloadBody(url);
  if (!body) return;
  replaceFile(path, std::string_view(reinterpret_cast<const char*>(body->data()), body->size()));
}

}  // namespace cy
