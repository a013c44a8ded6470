/*
 * Runs the client on the headless desktop against a loopback server that answers with canned GBK
 * replies by path, while the desktop writes its trace into an in-memory stream. ClientRun performs
 * the user's actions through the script driver and reads results back by parsing that trace. A
 * mark, the event count so far, lets a test look only at what happened after a step. Site's reply
 * map is shared between the test, which sets replies, and the request handler, which reads them,
 * both under one mutex.
 */
#include "ClientFixture.h"

#include <gtest/gtest.h>

#include "common/Gbk.h"
#include "common/ini.h"
#include "platform/headless/RecordingServices.h"
#include "platform/headless/ScriptDriver.h"
#include "platform/headless/SkinRecorder.h"
#include "platform/headless/Trace.h"
#include "platform/headless/Widgets.h"

namespace client_test {

std::string TraceEvent::get(const std::string& key) const {
  auto found = fields.find(key);
  return found == fields.end() ? std::string() : found->second;
}

std::string traced(const std::string& url) {
  return platform::headless::maskPassword(url);
}

// Blank lines are skipped. A line the trace parser rejects fails the test but is dropped, so the
// remaining lines still parse.
std::vector<TraceEvent> parseTrace(const std::string& text) {
  std::vector<TraceEvent> events;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    auto fields = platform::headless::parseTraceLine(line);
    EXPECT_TRUE(fields.has_value()) << line;
    if (fields) events.push_back({std::move(*fields)});
  }
  return events;
}

Site::Site() {
  // One handler for every path; a path without a stored reply answers 404.
  server_.server().Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    auto found = replies_.find(request.path);
    if (found == replies_.end()) {
      response.status = 404;
      return;
    }
    response.status = found->second.first;
    response.set_content(found->second.second, "text/plain");
  });
}

std::string Site::root() const {
  return server_.url("/");
}

// Converts the UTF-8 text to GBK bytes, the form in which the site sends its replies.
void Site::reply(const std::string& path, const std::string& utf8Text, int status) {
  replyBytes(path, cy::toGbk(utf8Text), status);
}

void Site::replyBytes(const std::string& path, const std::string& bytes, int status) {
  std::lock_guard lock(mutex_);
  // A later reply for the same path replaces the earlier one, even while the client runs.
  replies_[path] = {status, bytes};
}

std::vector<std::string> Site::targets() {
  return server_.targets();
}

std::vector<std::string> Site::targetsTo(const std::string& path) {
  std::vector<std::string> matching;
  for (const std::string& target : targets()) {
    // Compares only the part before "?": "/a.asp?x=1" matches "/a.asp", but "/a.asp/b" does not.
    if (target.substr(0, target.find('?')) == path) matching.push_back(target);
  }
  return matching;
}

// home and site are declared before the private members, so the key file path and the site root
// already exist when these run.
ClientRun::ClientRun(RunOptions options)
    : resFolder_(options.resFolder),
      services_(platform::posix::installServices({.keyFile = home / "key" / "credential.key"})) {
  platform::headless::HeadlessOptions desktopOptions;
  desktopOptions.pageLoadTime = options.pageLoadTime;
  desktopOptions.realShell = false;
  // traceText_ is declared before desktop_, so the stream outlives the desktop that writes to it.
  desktopOptions.trace = &traceText_;
  desktop_ = platform::headless::makeHeadlessDesktop(desktopOptions);
  desktop_->attachServices(services_->services());

  client::RunSettings settings;
  settings.folder = home.path().string();
  settings.resFolder = resFolder_;
  settings.siteUrl = site.root();
  settings.taskServerUrl = site.root();
  app_ = std::make_unique<client::App>(*desktop_, settings);
}

// Lets queued events finish before the app goes, then runs whatever its teardown queued, and
// destroys the desktop only after the app that uses it.
ClientRun::~ClientRun() {
  desktop_->processPendingEvents();
  app_.reset();
  desktop_->processPendingEvents();
  desktop_.reset();
}

void ClientRun::writeConfig(const std::string& key, const std::string& value) {
  cy::iniWrite(home / "config.ini", "User", key, value);
}

std::string ClientRun::config(const std::string& key) {
  return cy::iniRead(home / "config.ini", "User", key);
}

void ClientRun::start() {
  app_->Form1.get();
  desktop_->processPendingEvents();
}

void ClientRun::run(const std::string& script) {
  std::istringstream input(script);
  std::ostringstream errors;
  platform::headless::runScript(*desktop_, input, errors);
  // Any text the driver wrote to its error stream fails the test, and the failure prints the
  // script.
  EXPECT_EQ(errors.str(), "") << "script:\n" << script;
}

void ClientRun::loginByHand(const std::string& account, const std::string& password,
                            bool remember) {
  using platform::headless::jsonQuote;
  run("fill Form1.mainWb uid " + jsonQuote(account) + "\nfill Form1.mainWb pass " +
      jsonQuote(password) + (remember ? "\ntick Form1.mainWb inpAutoLogin on" : "") +
      "\nfollow Form1.mainWb qlm://login/");
}

void ClientRun::loginAsUser() {
  // The reply is stored before the login so that the client's login request finds it.
  site.reply(kLoginPath, successReply());
  loginByHand("user@example.com", "secret");
}

std::string ClientRun::successReply(const std::string& money, const std::string& level) {
  return "success:[nickname]小明[/nickname][money]" + money + "[/money][dengji]" + level +
         "[/dengji][id]1234[/id][txurl]" + site.root() + "img/1234.jpg[/txurl][fbq]5[/fbq]";
}

std::vector<TraceEvent> ClientRun::trace() {
  return parseTrace(traceText_.str());
}

std::size_t ClientRun::mark() {
  return trace().size();
}

std::vector<TraceEvent> ClientRun::traceSince(std::size_t from) {
  std::vector<TraceEvent> all = trace();
  // A mark beyond the current count is clamped, which gives an empty result.
  return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
}

std::vector<TraceEvent> ClientRun::eventsSince(std::size_t from, const std::string& event,
                                               const std::string& control) {
  std::vector<TraceEvent> matching;
  for (const TraceEvent& e : traceSince(from)) {
    if (e.event() != event) continue;
    // A given name matches either the event's control field or its window field, so the filter
    // works for windows and controls alike.
    if (!control.empty() && e.get("control") != control && e.get("window") != control) continue;
    matching.push_back(e);
  }
  return matching;
}

std::vector<std::string> ClientRun::navigationsSince(std::size_t from, const std::string& browser) {
  std::vector<std::string> urls;
  for (const TraceEvent& e : eventsSince(from, "browser.navigate", browser)) {
    urls.push_back(e.get("url"));
  }
  return urls;
}

std::optional<std::string> ClientRun::alertShown() {
  platform::headless::HeadlessWindow* dialog = desktop_->findWindow("alertForm");
  // nullopt when the dialog does not exist or is hidden; empty text when it is open but the skin
  // recorder holds no message widget.
  if (dialog == nullptr || !dialog->visible()) return std::nullopt;
  auto skin = desktop_->skinRecorder().widget("alertForm.msgcontent");
  if (!skin) return std::string();
  return skin->values["text.normal"];
}

}  // namespace client_test
