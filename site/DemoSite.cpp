#include "site/DemoSite.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>

#include "BuildSettings.h"
#include "site/Pages.h"
#include "site/RequestLog.h"
#include "site/Text.h"

namespace site {

namespace {

const char kSessionCookie[] = "QLMSID";
const char kGbkHtml[] = "text/html; charset=GBK";
const char kGbkText[] = "text/plain; charset=GBK";
const char kUtf8Text[] = "text/plain; charset=UTF-8";
// A browser keeps its connections open; enough workers that idle ones never hold up a request.
constexpr size_t kWorkerThreads = 32;
// The site reads no bodies but the admin request's one line.
constexpr size_t kMaxBody = 64 * 1024;

// Query parameters are matched without regard to case, as the real site's pages match them.
std::string param(const httplib::Request& req, const std::string& name) {
  for (const auto& [key, value] : req.params) {
    if (asciiLower(key) == asciiLower(name)) return asUtf8(value);
  }
  return {};
}

Credentials credentials(const httplib::Request& req) {
  return {param(req, "uid"), param(req, "pass"), param(req, "idkey")};
}

// The address the client used for this site, for the absolute addresses in replies.
std::string siteRoot(const httplib::Request& req) {
  std::string host = req.get_header_value("Host");
  bool plain = !host.empty() && host.find_first_not_of(
                                    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                    "0123456789.-:[]") == std::string::npos;
  if (!plain) host = "127.0.0.1:" + std::to_string(req.local_port);
  return "http://" + host + "/";
}

std::string sessionToken(const httplib::Request& req) {
  for (size_t i = 0; i < req.get_header_value_count("Cookie"); ++i) {
    std::string cookies = req.get_header_value("Cookie", i);
    size_t start = 0;
    while (start < cookies.size()) {
      size_t end = cookies.find(';', start);
      std::string item = trim(std::string_view(cookies).substr(start, end - start));
      size_t eq = item.find('=');
      if (eq != std::string::npos && item.substr(0, eq) == kSessionCookie)
        return item.substr(eq + 1);
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return {};
}

void sendGbk(httplib::Response& res, const std::string& utf8, const char* type, int status = 200) {
  res.status = status;
  res.set_content(utf8ToGbk(utf8), type);
}

void sendPage(httplib::Response& res, const Page& page, const std::optional<MemberState>& viewer) {
  sendGbk(res, renderDocument(page, viewer), kGbkHtml, page.status);
}

bool isLoopback(const std::string& address) {
  return address.starts_with("127.") || address == "::1" || address.starts_with("::ffff:127.");
}

bool readFile(const std::filesystem::path& file, std::string& bytes) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

SiteState::Clock realClock() {
  auto start = std::chrono::steady_clock::now();
  return [start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
}

}  // namespace

std::filesystem::path defaultDataDir() {
  return QLM_SITE_DATA_DIR;
}

DemoSite::DemoSite(SiteOptions options)
    : dataDir_(options.dataDir.empty() ? defaultDataDir() : options.dataDir) {
  std::vector<Member> members = loadMembers(dataDir_ / "members.txt");
  std::filesystem::path timelineFile =
      options.timelineFile.empty() ? dataDir_ / "timeline.txt" : options.timelineFile;
  std::vector<Event> timeline =
      loadTimeline(timelineFile, [&](const Event& event) { checkMemberReference(members, event); });
  state_ = std::make_unique<SiteState>(std::move(members), std::move(timeline),
                                       options.clientKey.value_or(build::kClientKey),
                                       options.clock ? options.clock : realClock());
  if (!options.requestLogFile.empty()) log_ = std::make_unique<RequestLog>(options.requestLogFile);
  server_ = std::make_unique<httplib::Server>();
  route();
}

DemoSite::~DemoSite() {
  stop();
}

int DemoSite::start(int port) {
  int bound = port == 0 ? server_->bind_to_any_port("127.0.0.1")
                        : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  auto ended = std::make_shared<std::atomic<bool>>(false);
  thread_ = std::thread([this, ended] {
    server_->listen_after_bind();
    *ended = true;
  });
  // stop() only reaches a server that is already running.
  while (!server_->is_running() && !*ended) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return bound;
}

void DemoSite::stop() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void DemoSite::route() {
  server_->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  // Address reuse only: with port reuse as well, a second site on a taken port would silently
  // share it with the first instead of failing. No delay: a reply goes out as headers and body
  // in two writes, which would otherwise wait for the client's delayed acknowledgement.
  server_->set_socket_options([](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  });
  server_->set_keep_alive_max_count(100);
  server_->set_payload_max_length(kMaxBody);
  server_->Get(
      ".*", [this](const httplib::Request& req, httplib::Response& res) { handleGet(req, res); });
  server_->Post("/admin/publish", [this](const httplib::Request& req, httplib::Response& res) {
    handlePublish(req, res);
  });
  if (log_) {
    // Runs just before the reply is written, so a request's line is on disk before its reply
    // reaches the client.
    server_->set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      std::string_view target = req.target;
      size_t mark = target.find('?');
      log_->record(req.method, target.substr(0, mark),
                   mark == std::string_view::npos ? "" : target.substr(mark + 1), res.status);
    });
  }
}

void DemoSite::handleGet(const httplib::Request& req, httplib::Response& res) {
  std::string path = asciiLower(req.path);
  if (path == "/miniportal/gateway/rightwindowlogin.asp") return handleSignIn(req, res);
  if (path == "/v4.0/gateway/logout.asp") return handleLogout(req, res);
  if (path.starts_with("/miniportal/gateway/")) return handleGateway(path, req, res);
  if (handleAvatar(path, res)) return;
  // The version record ("/version.txt") and the client archive will be served here; until the
  // updater's side of the site is built, both answer "not found" like any unknown path.
  handlePage(path, req, res);
}

void DemoSite::handleGateway(const std::string& path, const httplib::Request& req,
                             httplib::Response& res) {
  if (path == "/miniportal/gateway/checklogin.asp") {
    return sendGbk(res, state_->loginReply(credentials(req), siteRoot(req)), kGbkText);
  }
  if (path == "/miniportal/gateway/assign.asp") {
    return sendGbk(res, state_->checkInReply(credentials(req)), kGbkText);
  }
  if (path == "/miniportal/gateway/checkrw.asp") {
    return sendGbk(res, state_->pollReply(credentials(req), siteRoot(req)), kGbkText);
  }
  sendPage(res, notFoundPage(), std::nullopt);
}

void DemoSite::handleSignIn(const httplib::Request& req, httplib::Response& res) {
  Verdict verdict = state_->verify(credentials(req));
  if (!verdict.error.empty()) return sendPage(res, signInFailedPage(verdict.error), std::nullopt);
  std::string token = state_->openSession(verdict.memberId);
  res.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + token + "; Path=/; HttpOnly");
  std::optional<MemberState> member = state_->member(verdict.memberId);
  sendPage(res, signedInPage(*member), member);
}

void DemoSite::handleLogout(const httplib::Request& req, httplib::Response& res) {
  std::string token = sessionToken(req);
  if (!token.empty()) state_->closeSession(token);
  res.set_header("Set-Cookie", std::string(kSessionCookie) + "=; Path=/; Max-Age=0; HttpOnly");
  sendPage(res, loggedOutPage(), std::nullopt);
}

bool DemoSite::handleAvatar(const std::string& path, httplib::Response& res) {
  static const std::string prefix = "/images/avatar/", suffix = ".gif";
  if (!path.starts_with(prefix) || !path.ends_with(suffix)) return false;
  std::string id = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
  long long digits = 0;
  if (!parseCount(id, digits)) return false;
  std::string bytes;
  if (!readFile(dataDir_ / "avatars" / (id + suffix), bytes) &&
      !readFile(dataDir_ / "avatars" / "default.gif", bytes)) {
    return false;
  }
  res.set_content(bytes, "image/gif");
  return true;
}

void DemoSite::handlePage(const std::string& path, const httplib::Request& req,
                          httplib::Response& res) {
  // A page knows its member by a valid signed query in its address, else by the session that
  // the task window's sign-in gave its browser.
  std::optional<MemberState> viewer;
  Credentials signedQuery = credentials(req);
  if (!signedQuery.uid.empty()) {
    Verdict verdict = state_->verify(signedQuery);
    if (verdict.error.empty()) viewer = state_->member(verdict.memberId);
  }
  if (!viewer) {
    std::string memberId = state_->sessionMember(sessionToken(req));
    if (!memberId.empty()) viewer = state_->member(memberId);
  }
  const PageRoute* route = findPage(path);
  if (route == nullptr) return sendPage(res, notFoundPage(), viewer);
  if (route->memberOnly && !viewer) return sendPage(res, loginNeededPage(), viewer);
  PageRequest request{*state_, viewer, siteRoot(req), path,
                      [&req](const std::string& name) { return param(req, name); }};
  sendPage(res, route->build(request), viewer);
}

void DemoSite::handlePublish(const httplib::Request& req, httplib::Response& res) {
  if (!isLoopback(req.remote_addr)) {
    res.status = 403;
    return res.set_content("error: the admin request is answered on loopback only\n", kUtf8Text);
  }
  try {
    Event event = parseEvent(asUtf8(req.body));
    std::string summary = state_->publish(event);
    res.set_content("published " + std::string(eventKindName(event.kind)) + "\n" + summary + "\n",
                    kUtf8Text);
  } catch (const SiteDataError& e) {
    res.status = 400;
    res.set_content(std::string("error: ") + e.what() + "\n", kUtf8Text);
  }
}

}  // namespace site
