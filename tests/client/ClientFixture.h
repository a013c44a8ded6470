// The client on the headless desktop against a real loopback server that plays the site: a fresh
// client folder, the real Linux services (key file in the folder), the trace kept in memory and
// parsed back, and the script driver for the user's actions.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "TestSupport.h"
#include "client/core/App.h"
#include "platform/headless/HeadlessDesktop.h"
#include "platform/posix/PosixServices.h"

namespace client_test {

// One line of the trace: every field as text (strings unquoted, numbers and Booleans as written).
struct TraceEvent {
  std::map<std::string, std::string> fields;
  std::string get(const std::string& key) const;
  const std::string& event() const { return fields.at("event"); }
};

std::vector<TraceEvent> parseTrace(const std::string& text);

// An address as the trace shows it: the value of "pass=" masked.
std::string traced(const std::string& url);

// The site: GBK replies by path (other paths answer 404), and the targets it received.
class Site {
 public:
  Site();
  // The root URL, ending in "/".
  std::string root() const;
  void reply(const std::string& path, const std::string& utf8Text, int status = 200);
  void replyBytes(const std::string& path, const std::string& bytes, int status = 200);
  // Every request target (path and query) received so far; those with this path.
  std::vector<std::string> targets();
  std::vector<std::string> targetsTo(const std::string& path);

 private:
  test_support::LoopbackServer server_;
  std::mutex mutex_;
  std::map<std::string, std::pair<int, std::string>> replies_;
};

inline constexpr const char* kLoginPath = "/MiniPortal/gateway/checklogin.asp";
inline constexpr const char* kAssignPath = "/MiniPortal/gateway/Assign.asp";

struct RunOptions {
  std::string resFolder = QLM_RES_DIR;
  platform::Milliseconds pageLoadTime{0};
};

class ClientRun {
 public:
  explicit ClientRun(RunOptions options = {});
  ~ClientRun();
  ClientRun(const ClientRun&) = delete;
  ClientRun& operator=(const ClientRun&) = delete;

  // Writes a key of "config.ini" before the start (or at any time).
  void writeConfig(const std::string& key, const std::string& value);
  std::string config(const std::string& key);
  // Loads the main window (the client's start-up) and lets the pending events run.
  void start();
  // Runs script lines with the script driver; fails the test when the driver reports an error.
  void run(const std::string& script);
  // Fills the login panel (ticking "inpAutoLogin" when asked) and follows "qlm://login/".
  void loginByHand(const std::string& account, const std::string& password, bool remember = false);
  // A successful login as user 1234, by hand.
  void loginAsUser();
  // A login reply of the site for user 1234 ("小明", avatar "img/1234.jpg" of the site).
  std::string successReply(const std::string& money = "150.5", const std::string& level = "3");

  std::vector<TraceEvent> trace();
  // Trace events from a mark on; a mark is the number of events so far.
  std::size_t mark();
  std::vector<TraceEvent> traceSince(std::size_t mark);
  // Events of one kind (and, when given, of one window or control) since a mark.
  std::vector<TraceEvent> eventsSince(std::size_t mark, const std::string& event,
                                      const std::string& control = "");
  // The URLs `browser` was sent to since a mark (navigations that went ahead).
  std::vector<std::string> navigationsSince(std::size_t mark, const std::string& browser);
  // The text the alert dialog shows, when it is open.
  std::optional<std::string> alertShown();

  client::App& app() { return *app_; }
  platform::headless::HeadlessDesktop& desktop() { return *desktop_; }

  test_support::TempFolder home;
  Site site;
  std::string taskBase() const { return site.root() + "V4.0/"; }
  std::string portalBase() const { return site.root() + "MiniPortal/"; }
  std::string localPage(const std::string& name) const { return resFolder_ + "/" + name; }

 private:
  std::string resFolder_;
  std::ostringstream traceText_;
  std::unique_ptr<platform::posix::ServiceSet> services_;
  std::unique_ptr<platform::headless::HeadlessDesktop> desktop_;
  std::unique_ptr<client::App> app_;
};

}  // namespace client_test
