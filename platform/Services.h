// The operating-system services both programs reach through the seam: HTTP, connectivity, GBK
// text, the per-user key store, and the two desktop hooks that the shared library needs.
// Backends implement these; the programs only hold references to them.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Bytes = std::vector<unsigned char>;

struct HttpTimeouts {
  std::chrono::milliseconds resolve{10000};
  std::chrono::milliseconds connect{10000};
  std::chrono::milliseconds send{10000};
  std::chrono::milliseconds receive{10000};  // longest pause without a byte arriving
};

struct HttpRequest {
  std::string url;
  std::optional<HttpTimeouts> timeouts;  // none: the HTTP client's own defaults
  std::size_t maxBodyBytes = 16u << 20;  // a larger body makes the request fail
};

struct HttpResponse {
  bool complete = false;  // the reply arrived whole; false on any transport failure
  int status = 0;
  Bytes body;
  std::string error;  // the transport's description of what went wrong, when not complete
};

// A synchronous GET with no request body and no extra headers; nothing is retried.
class Http {
 public:
  virtual ~Http() = default;
  virtual HttpResponse get(const HttpRequest& request) = 0;
};

class Connectivity {
 public:
  virtual ~Connectivity() = default;
  virtual bool isOnline() = 0;
};

// GBK (code page 936) at the edges; UTF-8 inside the programs.
class TextCodec {
 public:
  virtual ~TextCodec() = default;
  // Invalid input bytes become U+FFFD; never fails.
  virtual std::string gbkToUtf8(std::string_view gbk) = 0;
  // Characters GBK cannot carry become "?".
  virtual std::string utf8ToGbk(std::string_view utf8) = 0;
};

// Protects bytes so that only the same user on the same machine can read them back.
class KeyStore {
 public:
  virtual ~KeyStore() = default;
  virtual std::optional<Bytes> protect(const Bytes& plain) = 0;
  virtual std::optional<Bytes> unprotect(const Bytes& sealed) = 0;  // none when it fails to open
};

enum class MessageIcon { None, Information, Warning, Error };

// What the shared library needs of the desktop; the desktop backends implement it.
class UiHooks {
 public:
  virtual ~UiHooks() = default;
  // Lets pending window events (and due timers) run, as long loops do between their steps.
  virtual void processPendingEvents() = 0;
  // A modal system message box with an OK button.
  virtual void messageBox(const std::string& text, const std::string& title, MessageIcon icon) = 0;
};

// Observes what the shared library changes on disk, for the headless desktop's trace.
class Observer {
 public:
  virtual ~Observer() = default;
  virtual void settingWritten(const std::string& file, const std::string& section,
                              const std::string& key, const std::string& value) = 0;
};

// The services of this process, installed once by main() (or a test) before anything runs.
struct Services {
  Http* http = nullptr;
  Connectivity* connectivity = nullptr;
  TextCodec* codec = nullptr;
  KeyStore* keyStore = nullptr;
  UiHooks* ui = nullptr;
  Observer* observer = nullptr;  // optional
};

void install(const Services& services);
const Services& services();

}  // namespace platform
