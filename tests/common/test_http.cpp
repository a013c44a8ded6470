// HTTP text requests and downloads against a real server on 127.0.0.1.
#include <gtest/gtest.h>

#include <set>

#include "LoopbackServer.h"
#include "TestSupport.h"
#include "common/cy.h"

namespace {

using namespace std::chrono_literals;
using test_support::LoopbackServer;
using test_support::readBytes;

constexpr std::string_view kZhongWenGbk = "\xD6\xD0\xCE\xC4";  // 中文

// Passes every request on to the real HTTP service and keeps a copy of it.
class RecordingHttp : public platform::Http {
 public:
  explicit RecordingHttp(platform::Http& real) : real_(real) {}
  platform::HttpResponse get(const platform::HttpRequest& request) override {
    requests.push_back(request);
    return real_.get(request);
  }
  std::vector<platform::HttpRequest> requests;

 private:
  // Held by reference, so the wrapped service must outlive this object.
  platform::Http& real_;
};

class Http : public ::testing::Test {
 protected:
  // The route /silent holds its handler until release, so a client waiting on it can only end by
  // its own time-out.
  Http() {
    server.server().Get("/gbk", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("success:[nickname]" + std::string(kZhongWenGbk) + "[/nickname]",
                      "text/plain");
    });
    server.server().Get(R"(/status/(\d+))",
                        [](const httplib::Request& req, httplib::Response& res) {
                          res.status = std::stoi(req.matches[1]);
                          res.set_content("body of " + std::string(req.matches[1]), "text/plain");
                        });
    server.server().Get("/silent", [this](const httplib::Request&, httplib::Response& res) {
      server.holdUntilReleased();
      res.set_content("too late", "text/plain");
    });
  }

  // The query the server saw for the n-th request.
  std::string query(size_t n) {
    // at() throws when fewer than n+1 requests arrived, which fails the test instead of reading
    // past the end.
    const std::string target = server.targets().at(n);
    const size_t q = target.find('?');
    // Keeps the leading question mark, so a target without a query gives empty text.
    return q == std::string::npos ? "" : target.substr(q);
  }

  // Declared before server, so the services are destroyed only after the server's thread has been
  // joined.
  test_support::InstalledServices services;
  LoopbackServer server;
};

TEST_F(Http, GbkBodyComesBackAsTheSameText) {
  EXPECT_EQ(cy::httpGetText(server.url("/gbk")), "success:[nickname]中文[/nickname]");
}

TEST_F(Http, OnlyStatus200IsATextReplyButDownloadsTakeAnyBody) {
  // httpGetText gives text only for 200, while downloadBytes returns the body for every status and
  // shows no box; 204 has an empty body.
  for (int status : {200, 201, 204, 301, 404, 500, 503}) {
    const std::string url = server.url("/status/" + std::to_string(status));
    const std::string body = status == 204 ? "" : "body of " + std::to_string(status);
    EXPECT_EQ(cy::httpGetText(url), status == 200 ? body : "") << status;
    const platform::Bytes bytes = cy::downloadBytes(url);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), body) << status;
  }
  EXPECT_TRUE(services.ui.boxes.empty());
}

TEST_F(Http, ServerThatNeverAnswersGivesEmptyTextAfterTheReceiveTimeout) {
  // All four phases are cut to 300 ms, so the wait ends on the client's time-out while /silent is
  // still held.
  platform::HttpTimeouts shortened{300ms, 300ms, 300ms, 300ms};
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(cy::httpGetText(server.url("/silent"), shortened), "");
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 5s);  // bounded by the time-out, not by the server
  // One recorded target shows that the request was sent once.
  EXPECT_EQ(server.targets().size(), 1u);
}

TEST_F(Http, UrlWithoutHttpMakesNoRequest) {
  const std::string local = server.url("/gbk").substr(std::string_view("http").size());
  for (const std::string& url :
       {std::string("/gbk"), "HTTP" + local, "ftp" + local, std::string("")}) {
    EXPECT_EQ(cy::httpGetText(url), "") << url;
  }
  EXPECT_TRUE(server.targets().empty());
}

TEST_F(Http, CacheBusterJoinsTheQueryWithAFreshCode) {
  // Installs a copy of the service set whose HTTP service is the recorder, so every request passes
  // through it first.
  RecordingHttp recording(*services.set->services().http);
  platform::Services withRecording = services.set->services();
  withRecording.http = &recording;
  platform::install(withRecording);

  // Each URL is paired with the joint expected before the code: "?sjs=" when the URL has no
  // question mark, "&sjs=" when it has one anywhere.
  const std::pair<std::string, std::string> cases[] = {
      {server.url("/gbk"), "?sjs="},        {server.url("/gbk?"), "&sjs="},
      {server.url("/gbk?a=1"), "&sjs="},    {server.url("/gb?k"), "&sjs="},  // "?" anywhere counts
      {server.url("/gbk#frag?x"), "&sjs="},                                  // also in a fragment
  };
  std::set<std::string> codes;
  for (const auto& [url, joint] : cases) {
    for (int k = 0; k < 5; ++k) {
      cy::httpGetText(url);
      const std::string sent = recording.requests.back().url;
      // The code is exactly 8 characters, for example "/gbk?a=1" becomes "/gbk?a=1&sjs=" followed
      // by eight characters from kCodeAlphabet.
      ASSERT_EQ(sent.size(), url.size() + joint.size() + 8) << sent;
      EXPECT_EQ(sent.substr(0, url.size() + joint.size()), url + joint);
      const std::string code = sent.substr(url.size() + joint.size());
      EXPECT_EQ(code.find_first_not_of(cy::kCodeAlphabet), std::string::npos) << code;
      codes.insert(code);
    }
  }
  EXPECT_EQ(codes.size(), 25u);  // a new code for every call
  // The server saw the code (the fragment is not sent).
  EXPECT_EQ(query(0), "?sjs=" + recording.requests[0].url.substr(server.url("/gbk").size() + 5));
  // Call 5 is the first made with "/gbk?", whose empty query turns into "?&sjs=".
  EXPECT_TRUE(query(5).starts_with("?&sjs="));
  // Call 10 is the first made with "?a=1".
  EXPECT_TRUE(query(10).starts_with("?a=1&sjs="));
}

TEST_F(Http, SiteRequestsUseTheTenSecondTimeoutsAndDownloadsTheClientsOwn) {
  RecordingHttp recording(*services.set->services().http);
  platform::Services withRecording = services.set->services();
  withRecording.http = &recording;
  platform::install(withRecording);

  cy::httpGetText(server.url("/gbk"));
  cy::downloadBytes(server.url("/gbk"));
  ASSERT_EQ(recording.requests.size(), 2u);
  ASSERT_TRUE(recording.requests[0].timeouts.has_value());
  const platform::HttpTimeouts& t = *recording.requests[0].timeouts;
  // Text requests carry 10000 ms for each phase, while the download carries no timeouts at all.
  for (auto phase : {t.resolve, t.connect, t.send, t.receive}) EXPECT_EQ(phase, 10000ms);
  EXPECT_FALSE(recording.requests[1].timeouts.has_value());
  EXPECT_EQ(recording.requests[1].url, server.url("/gbk"));  // no cache-buster on downloads
}

TEST_F(Http, BodyOverSixteenMebibytesIsAFailedRequest) {
  // 16 << 20 is 16 MiB: a body of exactly that size is accepted, and one byte more fails.
  const size_t limit = 16u << 20;
  server.server().Get("/big", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::string(limit + (req.has_param("over") ? 1 : 0), 'x'), "text/plain");
  });
  EXPECT_EQ(cy::httpGetText(server.url("/big")).size(), limit);
  // The oversized text request fails without a box, so the one box counted below comes from the
  // oversized download.
  EXPECT_EQ(cy::httpGetText(server.url("/big?over=1")), "");
  EXPECT_TRUE(cy::downloadBytes(server.url("/big?over=1")).empty());
  ASSERT_EQ(services.ui.boxes.size(), 1u);
  EXPECT_EQ(services.ui.boxes[0].text, "下载失败! ");
}

TEST_F(Http, BytesThatAreNotGbkDecodeWithReplacementCharacters) {
  server.server().Get("/broken", [](const httplib::Request&, httplib::Response& res) {
    // 0xFF is never GBK; 0x81 starts a pair that "!" cannot end.
    res.set_content("ok\xFF\x81!" + std::string(kZhongWenGbk), "text/plain");
  });
  // Each byte that cannot be decoded becomes U+FFFD (EF BF BD): first 0xFF, then 0x81; the "!"
  // that follows 0x81 and the valid pair then decode normally.
  EXPECT_EQ(cy::httpGetText(server.url("/broken")), "ok\xEF\xBF\xBD\xEF\xBF\xBD!中文");
}

TEST_F(Http, BytesToTextDecodesGbkUnderItsNames) {
  const platform::Bytes bytes(kZhongWenGbk.begin(), kZhongWenGbk.end());
  // Several names of the same encoding decode alike; the other name tried gives empty text.
  for (const char* name : {"GBK", "gbk", "GB2312", "cp936", "936"}) {
    EXPECT_EQ(cy::bytesToText(bytes, name), "中文") << name;
  }
  EXPECT_EQ(cy::bytesToText(bytes, "KOI8-R"), "");
}

TEST_F(Http, DownloadFromADeadServerShowsTheErrorAndGivesNothing) {
  const std::string url = server.url("/gbk");
  // With the listener stopped the download cannot connect, and it shows a single information box
  // with a non-empty text.
  server.server().stop();  // nothing listens on the port any more
  EXPECT_TRUE(cy::downloadBytes(url).empty());
  ASSERT_EQ(services.ui.boxes.size(), 1u);
  EXPECT_EQ(services.ui.boxes[0].title, "错误 ");
  EXPECT_EQ(services.ui.boxes[0].icon, platform::MessageIcon::Information);
  EXPECT_FALSE(services.ui.boxes[0].text.empty());
}

TEST_F(Http, DownloadCutOffMidwayIsAFailedDownload) {
  server.server().Get("/cut", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(1000, "application/octet-stream",
                             [](size_t, size_t, httplib::DataSink& sink) {
                               sink.write("0123456789", 10);
                               // Returning false after 10 of the announced 1000 bytes ends the
                               // response early, and the part received counts as a failure.
                               return false;  // the connection drops
                             });
  });
  EXPECT_TRUE(cy::downloadBytes(server.url("/cut")).empty());
  ASSERT_EQ(services.ui.boxes.size(), 1u);
  EXPECT_EQ(services.ui.boxes[0].text, "下载失败! ");
}

TEST_F(Http, DownloadToFileSavesTheBodyAndKeepsTheTargetWhenItFails) {
  const std::string binary("\x89PNG\r\n\x1A\n\0\0\xFF", 11);
  server.server().Get("/avatar.png", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(binary, "image/png");
  });
  server.server().Get("/empty", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("", "text/plain");
  });
  const auto target = services.temp / "avatar.png";

  cy::downloadToFile(server.url("/avatar.png"), target.string());
  EXPECT_EQ(readBytes(target), binary);

  // A 404 body is still saved, and an empty body still leaves an empty file at the target.
  cy::downloadToFile(server.url("/status/404"), target.string());
  EXPECT_EQ(readBytes(target), "body of 404");

  cy::downloadToFile(server.url("/empty"), target.string());
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_EQ(readBytes(target), "");

  test_support::writeBytes(target, binary);
  const std::string url = server.url("/avatar.png");
  server.server().stop();
  cy::downloadToFile(url, target.string());
  // The one box comes from the failed download, and the earlier bytes stay in the file.
  EXPECT_EQ(readBytes(target), binary);  // the failed download left it as it was
  EXPECT_EQ(services.ui.boxes.size(), 1u);
  // No temporary file is left beside the target.
  EXPECT_EQ(test_support::listFolder(services.temp.path()), std::vector<std::string>{"avatar.png"});
}

TEST_F(Http, DownloadIntoAMissingFolderChangesNothing) {
  const auto target = services.temp / "missing" / "avatar.png";
  // When the target folder does not exist, no file or folder is created and no box is shown.
  cy::downloadToFile(server.url("/gbk"), target.string());
  EXPECT_FALSE(std::filesystem::exists(target.parent_path()));
  EXPECT_TRUE(services.ui.boxes.empty());
}

}  // namespace
