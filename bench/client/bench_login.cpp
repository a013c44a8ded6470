// What the client adds to a login over the request itself: the login request with its reply
// read, the settings written, the summary panel written, the task window signed in and docked,
// against a bare text request of the same kind to the same loopback server.
#include <benchmark/benchmark.h>

#include "InTurns.h"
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
  // One login as the member starts it, with what it leaves pending done.
  void logIn() {
    app->Form1->login_Do();
    desktop->processPendingEvents();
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

// The login request as a bare text request, without the client around it.
std::string bareLoginUrl() {
  return site().server.url("/MiniPortal/gateway/checklogin.asp?") +
         "rndYzm=ABCDEF&uid=user@example.com&pass=x";
}

void BM_BareRequest(benchmark::State& state) {
  Client client(site().server.url("/"));
  site().reply = successReply();
  const std::string url = bareLoginUrl();
  for (auto _ : state) benchmark::DoNotOptimize(cy::httpGetText(url));
}
BENCHMARK(BM_BareRequest)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Login(benchmark::State& state) {
  Client client(site().server.url("/"));
  site().reply = successReply();
  for (auto _ : state) client.logIn();
  if (!client.app->state.loggedIn) state.SkipWithError("the login did not succeed");
}
BENCHMARK(BM_Login)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The two in turns, so that whatever else the machine does weighs on both alike: what the
// client adds is the difference.
void BM_LoginOverBareRequest(benchmark::State& state) {
  Client client(site().server.url("/"));
  site().reply = successReply();
  const std::string bareUrl = bareLoginUrl();
  const auto times = bench_support::timeInTurns(
      state, [&] { benchmark::DoNotOptimize(cy::httpGetText(bareUrl)); }, [&] { client.logIn(); });
  if (!client.app->state.loggedIn) state.SkipWithError("the login did not succeed");
  state.counters["bare_us"] = times.firstMicros;
  state.counters["login_us"] = times.secondMicros;
  state.counters["added_us"] = times.secondMicros - times.firstMicros;
}
BENCHMARK(BM_LoginOverBareRequest)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
