// The shared library's hot paths against their yardsticks: md5Hex against OpenSSL's MD5, reading a
// field of a 4 KiB reply, and httpGetText against a bare libcurl GET of the same loopback URL.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <openssl/evp.h>

#include <memory>
#include <thread>

#include "InTurns.h"
#include "common/cy.h"
#include "common/md5.h"
#include "platform/posix/PosixServices.h"

namespace {

const std::unique_ptr<platform::posix::ServiceSet> services = [] {
  platform::posix::ServiceOptions options;
  options.keyFile = "/nonexistent/qlm-bench/credential.key";  // the benchmarks never use it
  return platform::posix::installServices(options);
}();

std::string asciiText(size_t size) {
  std::string text(size, '\0');
  for (size_t k = 0; k < size; ++k) text[k] = static_cast<char>('!' + (k * 7919) % 94);
  return text;
}

void BM_Md5Hex_1MiB(benchmark::State& state) {
  const std::string text = asciiText(1 << 20);
  for (auto _ : state) benchmark::DoNotOptimize(md5::md5Hex(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Md5Hex_1MiB);

// The digest alone, without the text's conversion to GBK bytes.
void BM_Md5Digest_1MiB(benchmark::State& state) {
  const std::string text = asciiText(1 << 20);
  for (auto _ : state) benchmark::DoNotOptimize(md5::digest(text.data(), text.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Md5Digest_1MiB);

void BM_OpensslMd5_1MiB(benchmark::State& state) {
  const std::string text = asciiText(1 << 20);
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  for (auto _ : state) {
    EVP_Digest(text.data(), text.size(), out, &size, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_OpensslMd5_1MiB);

// A poll reply of 4 KiB: the field read is the last of many.
std::string pollReply() {
  std::string reply = "success:";
  for (int k = 0; reply.size() < 4000; ++k) {
    reply += "[field" + std::to_string(k) + "]value number " + std::to_string(k) + "[/field" +
             std::to_string(k) + "]";
  }
  reply += "[maxid]1024[/maxid]";
  reply.resize(4096, ' ');
  return reply;
}

void BM_GetTagValue_4KiBReply(benchmark::State& state) {
  const std::string reply = pollReply();
  for (auto _ : state) benchmark::DoNotOptimize(cy::getTagValue(reply, "[maxid]", "[/maxid]"));
}
BENCHMARK(BM_GetTagValue_4KiBReply);

// A loopback server answering the poll with a short GBK reply.
class Server {
 public:
  Server() {
    server_.Get(
        "/MiniPortal/gateway/CheckRw.asp", [](const httplib::Request&, httplib::Response& res) {
          res.set_content("success:[maxid]1024[/maxid][nickname]\xD5\xC5\xC8\xFD[/nickname]",
                          "text/plain");
        });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Server() {
    server_.stop();
    thread_.join();
  }
  std::string url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/MiniPortal/gateway/CheckRw.asp?uid=demo";
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

Server& server() {
  static Server s;
  return s;
}

size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// A GET as libcurl does it with nothing around it: the yardstick of httpGetText.
bool bareGet(const std::string& url) {
  std::string body;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  const bool done = curl_easy_perform(curl) == CURLE_OK;
  curl_easy_cleanup(curl);
  benchmark::DoNotOptimize(body);
  return done;
}

void BM_BareCurlGet_Loopback(benchmark::State& state) {
  const std::string url = server().url();
  for (auto _ : state) {
    if (!bareGet(url)) state.SkipWithError("bare GET failed");
  }
}
BENCHMARK(BM_BareCurlGet_Loopback)->UseRealTime();

void BM_HttpGetText_Loopback(benchmark::State& state) {
  const std::string url = server().url();
  for (auto _ : state) {
    const std::string text = cy::httpGetText(url);
    if (text.empty()) state.SkipWithError("httpGetText failed");
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_HttpGetText_Loopback)->UseRealTime();

// The two in turns, so that whatever else the machine does weighs on both alike; the ratio is
// httpGetText's time over the bare GET's.
void BM_HttpGetTextOverBareCurl_Loopback(benchmark::State& state) {
  const std::string url = server().url();
  const auto times = bench_support::timeInTurns(
      state,
      [&] {
        if (!bareGet(url)) state.SkipWithError("bare GET failed");
      },
      [&] {
        if (cy::httpGetText(url).empty()) state.SkipWithError("httpGetText failed");
      });
  state.counters["bare_us"] = times.firstMicros;
  state.counters["httpGetText_us"] = times.secondMicros;
  state.counters["ratio"] = times.secondMicros / times.firstMicros;
}
BENCHMARK(BM_HttpGetTextOverBareCurl_Loopback)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
