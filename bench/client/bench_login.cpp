// What the client adds to a login over the request itself: the login request with its reply
// read, the settings written, the summary panel written, the task window signed in and docked,
// against a bare text request of the same kind to the same loopback server.
#include <benchmark/benchmark.h>

#include <chrono>

#include "LoopbackServer.h"
#include "TestSupport.h"
#include "client/core/App.h"
#include "common/Gbk.h"
#include "common/cy.h"
#include "platform/headless/HeadlessDesktop.h"
#include "platform/posix/PosixServices.h"

namespace {

class LoginSite {
 public:
  LoginSite() {
    server.server().Get(".*", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(reply, "text/plain");
    });
  }
  test_support::LoopbackServer server;
  std::string reply;
};

struct Client {
  explicit Client(const std::string& site) {
    services = platform::posix::installServices({.keyFile = home / "key"});
    desktop = platform::headless::makeHeadlessDesktop({.realShell = false});
    desktop->attachServices(services->services());
    client::RunSettings settings;
    settings.folder = home.path().string();
    settings.resFolder = QLM_RES_DIR;
    settings.siteUrl = settings.taskServerUrl = site;
    app = std::make_unique<client::App>(*desktop, settings);
    app->Form1.get();
    desktop->processPendingEvents();
    app->state.account = "user@example.com";
    app->state.credential = "5EBE2294ECD0E0F08EAB7690D2A6EE69";
  }
  ~Client() {
    app.reset();
    desktop.reset();
  }
  test_support::TempFolder home;
  std::unique_ptr<platform::posix::ServiceSet> services;
  std::unique_ptr<platform::headless::HeadlessDesktop> desktop;
  std::unique_ptr<client::App> app;
};

std::string successReply() {
  return cy::toGbk(
      "success:[nickname]小明[/nickname][money]150.5[/money][dengji]3[/dengji][id]1234[/id]");
}

LoginSite& site() {
  static LoginSite instance;
  return instance;
}

void BM_BareRequest(benchmark::State& state) {
  Client client(site().server.url("/"));
  site().reply = successReply();
  client.app->state.signedQuery = "rndYzm=ABCDEF&uid=user@example.com&pass=x";
  const std::string url =
      site().server.url("/MiniPortal/gateway/checklogin.asp?") + client.app->state.signedQuery;
  for (auto _ : state) benchmark::DoNotOptimize(cy::httpGetText(url));
}
BENCHMARK(BM_BareRequest)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Login(benchmark::State& state) {
  Client client(site().server.url("/"));
  site().reply = successReply();
  for (auto _ : state) {
    client.app->Form1->login_Do();
    client.desktop->processPendingEvents();
  }
  if (!client.app->state.loggedIn) state.SkipWithError("the login did not succeed");
}
BENCHMARK(BM_Login)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The two in turns, so that whatever else the machine does weighs on both alike: what the
// client adds is the difference.
void BM_LoginOverBareRequest(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Client client(site().server.url("/"));
  site().reply = successReply();
  const std::string bareUrl = site().server.url("/MiniPortal/gateway/checklogin.asp?") +
                              "rndYzm=ABCDEF&uid=user@example.com&pass=x";
  Clock::duration bare{};
  Clock::duration login{};
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(cy::httpGetText(bareUrl));
    const auto middle = Clock::now();
    client.app->Form1->login_Do();
    client.desktop->processPendingEvents();
    const auto end = Clock::now();
    bare += middle - start;
    login += end - middle;
  }
  if (!client.app->state.loggedIn) state.SkipWithError("the login did not succeed");
  const auto micros = [&](Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count() /
           static_cast<double>(state.iterations());
  };
  state.counters["bare_us"] = micros(bare);
  state.counters["login_us"] = micros(login);
  state.counters["added_us"] = micros(login) - micros(bare);
}
BENCHMARK(BM_LoginOverBareRequest)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
