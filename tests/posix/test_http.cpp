// The HTTP client's time-outs, limits and protocol rules, against real loopback servers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "LoopbackServer.h"
#include "platform/posix/PosixHttp.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::HttpTimeouts;
using test_support::LoopbackServer;

// Only the URL and the time-outs are set; every other request field keeps its default.
HttpRequest requestFor(const std::string& url, HttpTimeouts timeouts) {
  HttpRequest r;
  r.url = url;
  r.timeouts = timeouts;
  return r;
}

std::string bodyOf(const HttpResponse& r) {
  return std::string(r.body.begin(), r.body.end());
}

class PosixHttp : public ::testing::Test {
 protected:
  // Every test gets a /hello route that answers "hello".
  PosixHttp() {
    server.server().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello", "text/plain");
    });
  }
  // Answers with `pieces` bytes, one every `gap`, as one chunked body.
  void trickle(const std::string& path, int pieces, std::chrono::milliseconds gap) {
    // The provider is called again and again with offset set to the bytes sent so far. Each call
    // sleeps for gap and then writes one byte, until offset reaches pieces and done() ends the
    // chunked body. The values are captured by copy because the handlers run after trickle has
    // returned.
    server.server().Get(path, [=](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [=](size_t offset, httplib::DataSink& sink) {
        if (offset >= static_cast<size_t>(pieces)) {
          sink.done();
          return true;
        }
        std::this_thread::sleep_for(gap);
        sink.write("x", 1);
        return true;
      });
    });
  }

  LoopbackServer server;
  platform::posix::PosixHttp http;
};

TEST_F(PosixHttp, CompleteReplyCarriesStatusAndBody) {
  const HttpResponse r = http.get(requestFor(server.url("/hello"), HttpTimeouts{}));
  EXPECT_TRUE(r.complete);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(bodyOf(r), "hello");
  EXPECT_TRUE(r.error.empty());
}

TEST_F(PosixHttp, ReceiveTimeoutCountsSilenceNotTotalTime) {
  trickle("/slow-but-steady", 8, 100ms);  // 800 ms in all, never 600 ms without a byte
  trickle("/stalls", 2, 2000ms);          // headers, then 2 s without a byte
  // Only the last value matters for these two routes. The 100 ms gaps of the steady reply stay
  // under 600 ms, while the 2 s gap of the stalled one does not, and that error must name 600 ms.
  const HttpTimeouts t{300ms, 300ms, 300ms, 600ms};

  const HttpResponse steady = http.get(requestFor(server.url("/slow-but-steady"), t));
  EXPECT_TRUE(steady.complete) << steady.error;
  EXPECT_EQ(bodyOf(steady), "xxxxxxxx");

  // The stalled reply must take at least the 600 ms of silence and end well before its second byte
  // at about 2 s would arrive.
  const auto started = Clock::now();
  const HttpResponse stalled = http.get(requestFor(server.url("/stalls"), t));
  const auto took = Clock::now() - started;
  EXPECT_FALSE(stalled.complete);
  EXPECT_EQ(stalled.status, 200);  // the reply had begun
  EXPECT_NE(stalled.error.find("600 ms"), std::string::npos) << stalled.error;
  EXPECT_GE(took, 600ms);
  EXPECT_LT(took, 1800ms);  // cut off before the stalled byte would have come
}

TEST_F(PosixHttp, ServerThatNeverAnswersTimesOut) {
  // The handler blocks until it is released, so no status line ever arrives. The status stays 0,
  // and the error must name 400 ms, the last of the four values.
  server.server().Get("/silent", [&](const httplib::Request&, httplib::Response& res) {
    server.holdUntilReleased();
    res.set_content("late", "text/plain");
  });
  const HttpResponse r =
      http.get(requestFor(server.url("/silent"), HttpTimeouts{200ms, 200ms, 200ms, 400ms}));
  EXPECT_FALSE(r.complete);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.error.find("400 ms"), std::string::npos) << r.error;
}

// A listening socket whose accept queue is full: the kernel drops further connection attempts,
// so a client hangs in connect.
class FullListener {
 public:
  // Binding to port 0 lets the kernel pick a free loopback port, which getsockname then reads
  // back. The listener never accepts, so the four filler connects stay queued. The 50 ms sleep
  // gives them time to take their places before a client tries.
  FullListener() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // A backlog of 0 keeps the accept queue as small as the kernel allows, so a few fillers are
    // enough to fill it.
    listen(listener_, 0);
    socklen_t len = sizeof addr;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    for (int k = 0; k < 4; ++k) {
      // The fillers are non-blocking, so the constructor does not itself hang on a connect the
      // full queue ignores.
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
      fillers_.push_back(fd);
    }
    std::this_thread::sleep_for(50ms);
  }
  // Closing the fillers and the listener frees the sockets and the port when the test ends.
  ~FullListener() {
    for (int fd : fillers_) close(fd);
    close(listener_);
  }
  int port() const { return port_; }

 private:
  int listener_;
  int port_;
  std::vector<int> fillers_;
};

TEST_F(PosixHttp, ConnectTimeoutEndsAHangingConnect) {
  FullListener full;
  // A numeric address needs no lookup, so the connect allowance of 300 ms starts at once.
  const std::string url = "http://127.0.0.1:" + std::to_string(full.port()) + "/";
  const auto started = Clock::now();
  const HttpResponse r = http.get(requestFor(url, HttpTimeouts{1s, 300ms, 5s, 5s}));
  const auto took = Clock::now() - started;
  EXPECT_FALSE(r.complete);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.error.find("connecting"), std::string::npos) << r.error;
  EXPECT_GE(took, 300ms);  // the connect allowance, counted from the (immediate) resolution
  EXPECT_LT(took, 1s);     // not what is left of the resolve allowance, nor the later ones
}

TEST_F(PosixHttp, RefusedConnectionFailsAtOnce) {
  const std::string url = server.url("/hello");
  // The URL is taken before the server stops, so the request goes to a port that no longer listens
  // and is refused rather than left to time out.
  server.server().stop();
  const HttpResponse r = http.get(requestFor(url, HttpTimeouts{}));
  EXPECT_FALSE(r.complete);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.error.empty());
}

// Each route is fetched twice. With a limit one byte under the 5000-byte body, the reply must be
// incomplete and keep at most the limit. With a limit equal to the body, it must be complete.
// /sized declares its length, while /chunked sends 5000 one-byte chunks with no gap.
TEST_F(PosixHttp, BodyLimitHoldsWithAndWithoutALength) {
  server.server().Get("/sized", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(5000, 'x'), "text/plain");
  });
  trickle("/chunked", 5000, 0ms);
  for (const char* path : {"/sized", "/chunked"}) {
    HttpRequest r = requestFor(server.url(path), HttpTimeouts{});
    r.maxBodyBytes = 4999;
    const HttpResponse over = http.get(r);
    EXPECT_FALSE(over.complete) << path;
    EXPECT_LE(over.body.size(), 4999u) << path;
    r.maxBodyBytes = 5000;
    const HttpResponse fits = http.get(r);
    EXPECT_TRUE(fits.complete) << path;
    EXPECT_EQ(fits.body.size(), 5000u) << path;
  }
}

TEST_F(PosixHttp, GetOnlyWithNoBodyAndRedirectsFollowed) {
  std::string method, body;
  server.server().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/hello");
  });
  // The logger sees each finished request. It records the method and body only for /hello, which
  // is reached through the redirect, so the followed request must be a GET with an empty body.
  server.server().set_logger([&](const httplib::Request& req, const httplib::Response&) {
    if (req.path == "/hello") {
      method = req.method;
      body = req.body;
    }
  });
  const HttpResponse r = http.get(requestFor(server.url("/moved"), HttpTimeouts{}));
  EXPECT_TRUE(r.complete);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(bodyOf(r), "hello");
  EXPECT_EQ(method, "GET");
  EXPECT_EQ(body, "");
}

// Queries are built without percent-encoding: a blank or a control character in a value still
// reaches the server, decoded back to what the client built.
TEST_F(PosixHttp, BlanksAndControlCharactersInAQueryReachTheServer) {
  // Each uid is put into the URL as it is. The server decodes the query with get_param_value, and
  // the result must equal the text the client put in.
  std::string seen;
  server.server().Get("/echo", [&](const httplib::Request& req, httplib::Response& res) {
    seen = req.get_param_value("uid");
    res.set_content("ok", "text/plain");
  });
  for (const std::string uid : {"a b", "tab\there", "new\r\nline", "plain"}) {
    const HttpResponse r = http.get(requestFor(server.url("/echo?uid=" + uid), HttpTimeouts{}));
    EXPECT_TRUE(r.complete) << r.error;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(seen, uid);
  }
}

TEST_F(PosixHttp, OnlyHttpUrlsAreFetched) {
  // The temporary file has known contents. For the file, ftp and gopher URLs, the reply must be
  // incomplete with an empty body, so those contents never come back.
  const std::string local = ::testing::TempDir() + "/qlm-local-file.txt";
  { std::ofstream(local) << "local secret"; }
  for (const std::string& url :
       {"file://" + local, std::string("ftp://127.0.0.1/"), std::string("gopher://127.0.0.1/")}) {
    const HttpResponse r = http.get(requestFor(url, HttpTimeouts{}));
    EXPECT_FALSE(r.complete) << url;
    EXPECT_TRUE(r.body.empty()) << url;
  }
  std::remove(local.c_str());

  // A redirect to a file URL from a real HTTP server must not complete either.
  server.server().Get("/to-file", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("file://" + local);
  });
  EXPECT_FALSE(http.get(requestFor(server.url("/to-file"), HttpTimeouts{})).complete);
}

}  // namespace
