#include "platform/posix/PosixHttp.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "platform/PercentEncoding.h"

namespace platform::posix {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// One request in flight. Each phase has its own allowance, counted from the end of the one before:
// - name resolution and connect: libcurl's own connect time-out, the sum of the two, stays as an
//   outer bound;
// - send: the request must have gone out within its allowance of the connect;
// - receive: once the request is out, the transfer fails when no byte (header or body) has arrived
//   for the receive allowance; a slow but steady reply is never cut off.
struct Transfer {
  explicit Transfer(const HttpRequest& r) : request(r) {}

  const HttpRequest& request;
  CURL* curl = nullptr;
  HttpTimeouts timeouts;
  HttpResponse response;
  Clock::time_point started = Clock::now();
  Clock::time_point lastActivity = started;
  bool requestSent = false;
  bool tooLarge = false;
  char curlError[CURL_ERROR_SIZE] = {};

  enum class Phase { Resolve, Connect, Send, Receive };

  // The phase under way and when its allowance began: the end of the phase before, as libcurl
  // measured it from the start (zero while that phase still goes on), or the last byte received.
  struct Progress {
    Phase phase;
    Clock::time_point since;
  };

  Progress progress() const {
    if (requestSent) return {Phase::Receive, lastActivity};
    if (auto connected = ended(CURLINFO_CONNECT_TIME_T)) return {Phase::Send, *connected};
    if (auto resolved = ended(CURLINFO_NAMELOOKUP_TIME_T)) return {Phase::Connect, *resolved};
    return {Phase::Resolve, started};
  }

  Clock::time_point deadline() const {
    const Progress now = progress();
    return now.since + allowance(now.phase);
  }

 private:
  std::optional<Clock::time_point> ended(CURLINFO info) const {
    curl_off_t micros = 0;
    if (curl_easy_getinfo(curl, info, &micros) != CURLE_OK || micros <= 0) return std::nullopt;
    return started + std::chrono::microseconds(micros);
  }

  milliseconds allowance(Phase phase) const {
    switch (phase) {
      case Phase::Resolve:
        return timeouts.resolve;
      case Phase::Connect:
        return timeouts.connect;
      case Phase::Send:
        return timeouts.send;
      case Phase::Receive:
        break;
    }
    return timeouts.receive;
  }
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  t.lastActivity = Clock::now();
  if (t.response.body.size() + n > t.request.maxBodyBytes) {
    t.tooLarge = true;
    return CURL_WRITEFUNC_ERROR;
  }
  t.response.body.insert(t.response.body.end(), data, data + n);
  return n;
}

size_t onHeader(char*, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->lastActivity = Clock::now();
  return size * count;
}

// libcurl reports the request header here as it goes out on the wire.
int onDebug(CURL*, curl_infotype type, char*, size_t, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  if (type == CURLINFO_HEADER_OUT) {
    t.requestSent = true;
    t.lastActivity = Clock::now();
  }
  return 0;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

// The client builds its queries without percent-encoding, so an account may hold a blank; libcurl
// refuses such a URL outright. Blanks and control characters go out percent-encoded, as a browser
// sends them; every other byte goes out as it is.
bool sentAsItIs(unsigned char byte) {
  return byte > 0x20 && byte != 0x7F;
}

void configure(CURL* curl, Transfer& t) {
  curl_easy_setopt(curl, CURLOPT_URL,
                   percentEncode(t.request.url, sentAsItIs).c_str());  // libcurl keeps a copy
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // A URL can come from a site reply (the avatar picture); it must never reach local files or
  // other protocols.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // At least 1 ms: libcurl reads 0 as "its own default".
  const auto connectPhases = t.timeouts.resolve + t.timeouts.connect;
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::max<milliseconds::rep>(1, connectPhases.count())));
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(t.request.maxBodyBytes));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, onDebug);
  curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &t);
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);  // needed for the debug callback; prints nothing
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, t.curlError);
}

std::string describe(CURLcode code, const Transfer& t) {
  if (t.tooLarge) {
    return "the reply is larger than " + std::to_string(t.request.maxBodyBytes) + " bytes";
  }
  return t.curlError[0] != '\0' ? std::string(t.curlError) : curl_easy_strerror(code);
}

std::string describeTimeout(const Transfer& t) {
  switch (t.progress().phase) {
    case Transfer::Phase::Resolve:
      return "timed out while resolving the host name";
    case Transfer::Phase::Connect:
      return "timed out while connecting";
    case Transfer::Phase::Send:
      return "timed out while sending the request";
    case Transfer::Phase::Receive:
      break;
  }
  return "timed out: nothing received for " + std::to_string(t.timeouts.receive.count()) + " ms";
}

// Drives the transfer until it ends or its deadline passes. Returns the transfer's result, or
// nothing when our own deadline cut it off.
std::optional<CURLcode> run(CURLM* multi, Transfer& t) {
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) return CURLE_FAILED_INIT;
    if (running == 0) break;
    const auto now = Clock::now();
    const auto deadline = t.deadline();
    if (now >= deadline) return std::nullopt;
    const auto wait = std::chrono::ceil<milliseconds>(deadline - now);
    const int waitMs = static_cast<int>(std::min<milliseconds::rep>(wait.count(), 1000));
    curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
  }
  int pending = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &pending)) {
    if (msg->msg == CURLMSG_DONE) return msg->data.result;
  }
  return CURLE_FAILED_INIT;
}

}  // namespace

PosixHttp::PosixHttp() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      throw std::runtime_error("libcurl could not be initialised");
    }
  });
}

HttpResponse PosixHttp::get(const HttpRequest& request) {
  Transfer t(request);
  t.timeouts = request.timeouts.value_or(kOwnDefaults);
  EasyHandle easy(curl_easy_init());
  MultiHandle multi(curl_multi_init());
  if (!easy || !multi) {
    t.response.error = "the HTTP client could not be created";
    return t.response;
  }
  t.curl = easy.get();
  configure(easy.get(), t);
  curl_multi_add_handle(multi.get(), easy.get());
  const std::optional<CURLcode> result = run(multi.get(), t);

  long status = 0;
  curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
  t.response.status = static_cast<int>(status);
  t.response.complete = result == CURLE_OK;
  if (!result) {
    t.response.error = describeTimeout(t);
  } else if (*result != CURLE_OK) {
    t.response.error = describe(*result, t);
  }
  curl_multi_remove_handle(multi.get(), easy.get());
  return std::move(t.response);
}

}  // namespace platform::posix
