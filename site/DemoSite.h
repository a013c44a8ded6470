// The demo site: one HTTP server on 127.0.0.1 that plays all three hosts of the real site, so a
// client pointed at http://127.0.0.1:PORT/ finds everything:
//   /                the main host: home, news, registration, password recovery
//   /MiniPortal/     the portal gateway: login check, check-in, task-window sign-in, poll
//   /V4.0/           the task server: task and account pages, logout
//   /V2.0/           the agent pages of the task server
//   /images/avatar/  the members' avatar pictures
//   /admin/publish   (POST, loopback only) publishes an event at once
// Replies and pages are GBK; paths are matched without regard to case, as the real site does.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "site/SiteState.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace site {

class RequestLog;

struct SiteOptions {
  std::filesystem::path dataDir;         // empty: the data folder shipped with the site
  std::filesystem::path timelineFile;    // empty: timeline.txt in the data folder
  std::filesystem::path requestLogFile;  // empty: no request log
  std::optional<std::string> clientKey;  // unset: the build's client key
  SiteState::Clock clock;                // unset: real seconds since the site was made
};

std::filesystem::path defaultDataDir();

class DemoSite {
 public:
  // Reads the members and the timeline; throws SiteDataError (or std::runtime_error for the
  // request log) with a message that names the file and line at fault.
  explicit DemoSite(SiteOptions options);
  ~DemoSite();
  DemoSite(const DemoSite&) = delete;
  DemoSite& operator=(const DemoSite&) = delete;

  // Listens on 127.0.0.1:port (0 picks a free port) and serves on a thread of its own until
  // stop(). Returns the port; throws std::runtime_error when the port cannot be had.
  int start(int port);
  void stop();

  SiteState& state() { return *state_; }

 private:
  void route();
  void handleGet(const httplib::Request& req, httplib::Response& res);
  void handleGateway(const std::string& path, const httplib::Request& req, httplib::Response& res);
  void handleSignIn(const httplib::Request& req, httplib::Response& res);
  void handleLogout(const httplib::Request& req, httplib::Response& res);
  bool handleAvatar(const std::string& path, httplib::Response& res);
  void handlePage(const std::string& path, const httplib::Request& req, httplib::Response& res);
  void handlePublish(const httplib::Request& req, httplib::Response& res);

  std::filesystem::path dataDir_;
  std::unique_ptr<SiteState> state_;
  std::unique_ptr<RequestLog> log_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
};

}  // namespace site
