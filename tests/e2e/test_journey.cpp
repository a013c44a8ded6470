// The member's journey from end to end: the qlm program on the headless desktop, driven by a
// script, against the demo site program on a free loopback port. Both are real processes; the
// tests read the client's trace, its settings file and the site's request log.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SiteTesting.h"
#include "platform/headless/Trace.h"

namespace {

namespace fs = std::filesystem;
using Event = std::map<std::string, std::string>;

// The key shared by the client and the site in these runs: given on both command lines, so the
// runs also show that a build can be pointed at a site without rebuilding.
const std::string kKey = "e2eSharedKey-0123456789";
const std::string kAccount = "demo";
const std::string kPassword = "demo123";
const std::string kNickname = "演示会员(10001)";

const std::vector<std::string> kSignedFields = {"rndYzm", "uid",  "pass",  "clientVersion", "idkey",
                                                "color",  "gray", "alpha", "skinid"};

std::string field(const Event& e, const std::string& key) {
  const auto it = e.find(key);
  return it == e.end() ? "" : it->second;
}

std::vector<Event> parseLines(const fs::path& file) {
  std::vector<Event> events;
  for (const std::string& line : sitetest::readLines(file)) {
    auto parsed = platform::headless::parseTraceLine(line);
    EXPECT_TRUE(parsed.has_value()) << "not a flat JSON object: " << line;
    if (parsed) events.push_back(std::move(*parsed));
  }
  return events;
}

// Events of a trace that satisfy every given field.
std::vector<Event> matching(const std::vector<Event>& events, const Event& fields) {
  std::vector<Event> found;
  for (const Event& e : events) {
    bool all = true;
    for (const auto& [key, value] : fields) all = all && field(e, key) == value;
    if (all) found.push_back(e);
  }
  return found;
}

// The address without its query.
std::string pathOf(const std::string& url) {
  return url.substr(0, url.find('?'));
}
std::string queryOf(const std::string& url) {
  const auto at = url.find('?');
  return at == std::string::npos ? "" : url.substr(at + 1);
}

std::vector<std::pair<std::string, std::string>> queryFields(const std::string& query) {
  std::vector<std::pair<std::string, std::string>> fields;
  std::size_t at = 0;
  while (at <= query.size() && !query.empty()) {
    const auto end = std::min(query.find('&', at), query.size());
    const std::string part = query.substr(at, end - at);
    const auto eq = part.find('=');
    fields.emplace_back(part.substr(0, eq), eq == std::string::npos ? "" : part.substr(eq + 1));
    at = end + 1;
  }
  return fields;
}

bool isCode(const std::string& text, std::size_t length) {
  if (text.size() != length) return false;
  for (char c : text) {
    if (!std::isupper(static_cast<unsigned char>(c)) &&
        !std::isdigit(static_cast<unsigned char>(c)))
      return false;
  }
  return true;
}

// A query that carries the signed query after `leading` fields (e.g. "v" of the sign-in page):
// the nine fields in their order, the credential masked as every trace and log shows it, the id
// key of the account, and the cache-buster last.
void expectSignedQuery(const std::string& query, const std::string& account,
                       const std::vector<std::string>& leading) {
  SCOPED_TRACE(query);
  const auto fields = queryFields(query);
  ASSERT_EQ(fields.size(), leading.size() + kSignedFields.size() + 1);
  for (std::size_t i = 0; i < leading.size(); ++i) EXPECT_EQ(fields[i].first, leading[i]);
  std::map<std::string, std::string> value;
  for (std::size_t i = 0; i < kSignedFields.size(); ++i) {
    const auto& [name, text] = fields[leading.size() + i];
    EXPECT_EQ(name, kSignedFields[i]);
    value[name] = text;
  }
  EXPECT_TRUE(isCode(value["rndYzm"], 6)) << value["rndYzm"];
  EXPECT_EQ(value["uid"], account);
  EXPECT_EQ(value["pass"], "***");
  EXPECT_EQ(value["clientVersion"], "1025");
  EXPECT_EQ(value["idkey"], sitetest::md5Upper(sitetest::toGbk(kKey + account)));
  EXPECT_EQ(fields.back().first, "sjs");
  EXPECT_TRUE(isCode(fields.back().second, 8)) << fields.back().second;
}

struct Outcome {
  int exitCode = -1;
  std::string errors;
  std::vector<Event> trace;

  std::vector<Event> of(const Event& fields) const { return matching(trace, fields); }
  // The alert dialog's messages, in the order shown.
  std::vector<std::string> alerts() const {
    std::vector<std::string> texts;
    for (const Event& e : of({{"event", "skin"},
                              {"op", "setSubItemValue"},
                              {"widget", "alertForm.msgcontent"},
                              {"subItem", "text.normal"}}))
      texts.push_back(field(e, "text"));
    return texts;
  }
  // What the summary's element showed, write by write.
  std::vector<std::string> written(const std::string& target) const {
    std::vector<std::string> values;
    for (const Event& e : of({{"event", "document.write"}, {"target", target}}))
      values.push_back(field(e, "value"));
    return values;
  }
  // Addresses the task window's browser went to, in order.
  std::vector<std::string> taskPages() const {
    std::vector<std::string> urls;
    for (const Event& e : of({{"event", "browser.navigate"}, {"window", "rwForm"}})) {
      if (field(e, "url").starts_with("http")) urls.push_back(field(e, "url"));
    }
    return urls;
  }
};

class Journey : public ::testing::Test {
 protected:
  // The demo site without its timed events: what happens is the script's doing.
  Journey()
      : site_({"--timeline", "/dev/null", "--request-log",
               (work_.path() / "requests.jsonl").string(), "--client-key", kKey}) {
    useHome("home");
  }

  // Runs from now on use this client folder (a fresh one for a fresh install).
  void useHome(const std::string& name) {
    home_ = work_.path() / name;
    fs::create_directories(home_);
  }
  const fs::path& home() const { return home_; }

  // Runs qlm with the script to its end (a run that hangs is ended after 60 s).
  Outcome run(const std::string& script, const std::string& clientKey = kKey) {
    ++runs_;
    const fs::path scriptFile = work_.write("script" + std::to_string(runs_) + ".txt", script);
    const fs::path trace = work_.path() / ("trace" + std::to_string(runs_) + ".jsonl");
    const fs::path errors = work_.path() / ("errors" + std::to_string(runs_) + ".txt");
    // No screen, and the user's key store in the test's folder.
    const std::string command = "timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME='" +
                                (work_.path() / "config").string() + "' '" + QLM_PROGRAM +
                                "' --headless --script '" + scriptFile.string() + "' --trace '" +
                                trace.string() + "' --home '" + home().string() + "' --site " +
                                site_.baseUrl() + " --client-key '" + clientKey + "' 2>'" +
                                errors.string() + "' </dev/null";
    const int status = std::system(command.c_str());
    Outcome outcome;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.errors = sitetest::readFile(errors);
    outcome.trace = parseLines(trace);
    return outcome;
  }

  // Every request the site has logged so far.
  std::vector<Event> requests() const { return parseLines(work_.path() / "requests.jsonl"); }
  std::vector<Event> requestsTo(const std::string& path) const {
    return matching(requests(), {{"path", path}});
  }

  std::string config() const {
    return fs::exists(home() / "config.ini") ? sitetest::readFile(home() / "config.ini") : "";
  }

  // The password as typed is nowhere: not in a trace, the site's log, an error output, the
  // client's folder or the key store.
  void expectPasswordNowhere(const std::string& password) const {
    for (const auto& entry : fs::recursive_directory_iterator(work_.path())) {
      if (!entry.is_regular_file() || entry.path().filename().string().starts_with("script"))
        continue;
      EXPECT_EQ(sitetest::readFile(entry.path()).find(password), std::string::npos) << entry.path();
    }
  }

  sitetest::TempDir work_;
  sitetest::SiteProcess site_;
  fs::path home_;
  int runs_ = 0;
};

std::string login(const std::string& account, const std::string& password, bool remember) {
  return "fill Form1.mainWb uid " + account + "\nfill Form1.mainWb pass " + password +
         "\ntick Form1.mainWb inpAutoLogin " + (remember ? "on" : "off") +
         "\nfollow Form1.mainWb qlm://login/\nwait 1000\n";
}
const std::string kQuit = "tray right choose menu_quit\n";

TEST_F(Journey, MemberLogsInWorksThroughTheTaskWindowChecksInAndLogsOut) {
  const Outcome r = run(login(kAccount, kPassword, true) +
                        "follow Form1.mainWb qlm://allmission/\nwait 1000\n"
                        "follow Form1.mainWb qlm://mymission_needfinish/\nwait 1000\n"
                        "follow Form1.mainWb qlm://qiandao/\nwait 1000\n"
                        "follow Form1.mainWb qlm://logout/\nwait 1000\n" +
                        kQuit);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.of({{"event", "quit"}}).size(), 1u);

  // The summary shows the member twice (the login, the refresh after the check-in), the balance
  // with the check-in's reward the second time.
  EXPECT_EQ(r.written("usernickname"), (std::vector<std::string>{kNickname, kNickname}));
  EXPECT_EQ(r.written("money"), (std::vector<std::string>{"88.50", "88.60"}));

  // The task window docks to the right of the main window, as tall as it.
  const auto main = r.of({{"event", "window.create"}, {"window", "Form1"}});
  const auto moved = r.of({{"event", "window.move"}, {"window", "rwForm"}});
  const auto resized = r.of({{"event", "window.resize"}, {"window", "rwForm"}});
  ASSERT_EQ(main.size(), 1u);
  ASSERT_FALSE(moved.empty());
  ASSERT_FALSE(resized.empty());
  EXPECT_EQ(std::stoi(field(moved[0], "left")),
            std::stoi(field(main[0], "left")) + std::stoi(field(main[0], "width")));
  EXPECT_EQ(field(moved[0], "top"), field(main[0], "top"));
  EXPECT_EQ(field(resized[0], "width"), "9400");
  EXPECT_EQ(field(resized[0], "height"), field(main[0], "height"));
  EXPECT_FALSE(r.of({{"event", "window.show"}, {"window", "rwForm"}}).empty());

  // The task window's pages, in order: signed in, the task hall, the member's tasks, signed in
  // again after the check-in's refresh, signed out.
  const std::string v4 = site_.baseUrl() + "V4.0/";
  const std::string gateway = site_.baseUrl() + "MiniPortal/gateway/";
  const auto pages = r.taskPages();
  std::vector<std::string> paths;
  for (const auto& url : pages) paths.push_back(pathOf(url));
  EXPECT_EQ(paths,
            (std::vector<std::string>{
                gateway + "rightWindowlogin.asp", v4 + "Hall.asp", v4 + "User_MymissionList.asp",
                gateway + "rightWindowlogin.asp", v4 + "gateway/logout.asp"}));
  ASSERT_EQ(pages.size(), 5u);
  expectSignedQuery(queryOf(pages[0]), kAccount, {"v"});
  EXPECT_TRUE(queryOf(pages[1]).starts_with("missionorder=time&v=soft&sjs=")) << pages[1];
  EXPECT_TRUE(queryOf(pages[2]).starts_with("status=1&v=soft&sjs=")) << pages[2];
  expectSignedQuery(queryOf(pages[3]), kAccount, {"v"});
  expectSignedQuery(queryOf(pages[4]), kAccount, {"status"});

  // The check-in's answer from the site, in the alert.
  const auto alerts = r.alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_TRUE(alerts[0].starts_with("签到成功！")) << alerts[0];

  // Logged out: the login panel is back, the task window hidden, nothing remembered.
  const auto panels = r.written("userinfro_leftdiv");
  ASSERT_FALSE(panels.empty());
  EXPECT_NE(panels.back().find("id=\"uid\""), std::string::npos) << panels.back();
  const auto hidden = r.of({{"event", "window.hide"}, {"window", "rwForm"}});
  const auto logoutLine =
      r.of({{"event", "script"}, {"action", "follow Form1.mainWb qlm://logout/"}});
  ASSERT_EQ(logoutLine.size(), 1u);
  ASSERT_FALSE(hidden.empty());
  EXPECT_EQ(field(hidden[0], "t"), field(logoutLine[0], "t"));
  EXPECT_NE(config().find("autologin=0"), std::string::npos) << config();

  // On the wire: the login check twice and the check-in once, all answered, the avatar.
  const auto logins = requestsTo("/MiniPortal/gateway/checklogin.asp");
  const auto checkIns = requestsTo("/MiniPortal/gateway/Assign.asp");
  ASSERT_EQ(logins.size(), 2u);
  ASSERT_EQ(checkIns.size(), 1u);
  for (const Event& e : requests()) EXPECT_EQ(field(e, "status"), "200") << field(e, "path");
  for (const Event& e : logins) expectSignedQuery(field(e, "query"), kAccount, {});
  expectSignedQuery(field(checkIns[0], "query"), kAccount, {});
  expectPasswordNowhere(kPassword);

  // Logged out, the next start does not log in by itself.
  const std::size_t before = requests().size();
  const Outcome next = run("wait 1000\n" + kQuit);
  EXPECT_EQ(next.exitCode, 0) << next.errors;
  EXPECT_EQ(requests().size(), before);
  EXPECT_TRUE(next.written("usernickname").empty());
}

// Every request the client fetches carries a fresh cache-buster, and so does every site page the
// task window opens; the avatar picture is a plain download and the only request without one.
TEST_F(Journey, EveryFetchedRequestCarriesItsOwnCacheBuster) {
  const Outcome r = run(login(kAccount, kPassword, false) +
                        "follow Form1.mainWb qlm://qiandao/\nwait 1000\n"
                        "follow Form1.mainWb qlm://myaccount/\nwait 1000\n"
                        "follow Form1.mainWb qlm://refresh_index/\nwait 1000\n" +
                        kQuit);
  ASSERT_EQ(r.exitCode, 0) << r.errors;

  std::vector<std::string> codes;
  auto expectBuster = [&](const std::string& query, const std::string& what) {
    const auto fields = queryFields(query);
    ASSERT_FALSE(fields.empty()) << what;
    EXPECT_EQ(fields.back().first, "sjs") << what;
    EXPECT_TRUE(isCode(fields.back().second, 8)) << what;
    codes.push_back(fields.back().second);
  };
  std::size_t avatars = 0;
  for (const Event& e : requests()) {
    if (field(e, "path") == "/images/avatar/10001.gif") {
      ++avatars;
      EXPECT_EQ(field(e, "query"), "");
    } else {
      expectBuster(field(e, "query"), field(e, "path"));
    }
  }
  EXPECT_EQ(avatars, 3u);  // one per login: the first, after the check-in, the refresh
  const auto pages = r.taskPages();
  EXPECT_EQ(pages.size(), 4u);  // three sign-ins and the account page
  for (const std::string& url : pages) expectBuster(queryOf(url), url);
  EXPECT_EQ(codes.size(), 4u + 4u);  // three login checks and a check-in; four pages
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(std::unique(codes.begin(), codes.end()), codes.end()) << "a cache-buster repeated";
}

TEST_F(Journey, RefusedLoginShowsTheSitesMessage) {
  const struct {
    std::string account, password, clientKey, message;
  } cases[] = {
      {kAccount, "wrong-password", kKey, "密码错误，请重新输入"},
      {"nobody@example.com", "whatever1", kKey, "账号不存在，请检查后重新输入"},
      {kAccount, kPassword, "another-client-key-0000",
       "客户端校验失败，请到官网下载最新版本的客户端"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    useHome("home-" + std::to_string(&c - cases));
    const std::size_t before = requestsTo("/MiniPortal/gateway/checklogin.asp").size();
    const Outcome r = run(login(c.account, c.password, true) + kQuit, c.clientKey);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(r.alerts(), (std::vector<std::string>{c.message}));
    // Still on the login panel: no summary, no task window, no member remembered.
    EXPECT_TRUE(r.written("usernickname").empty());
    EXPECT_TRUE(r.of({{"event", "window.show"}, {"window", "rwForm"}}).empty());
    EXPECT_EQ(config().find("userid=1"), std::string::npos) << config();
    const auto logins = requestsTo("/MiniPortal/gateway/checklogin.asp");
    ASSERT_EQ(logins.size(), before + 1);
    EXPECT_EQ(field(logins.back(), "status"), "200");
    expectPasswordNowhere(c.password);
  }
}

// The next start logs the remembered member in by itself, with the id and the stored
// credential; the site accepting it shows the credential is the password's hash.
TEST_F(Journey, RememberedMemberIsLoggedInAtTheNextStart) {
  for (const bool remember : {true, false}) {
    SCOPED_TRACE(remember ? "remembered" : "not remembered");
    useHome(remember ? "home-remembered" : "home-forgotten");
    const Outcome first = run(login(kAccount, kPassword, remember) + kQuit);
    ASSERT_EQ(first.exitCode, 0) << first.errors;
    ASSERT_EQ(first.written("usernickname"), std::vector<std::string>{kNickname});

    const std::size_t before = requests().size();
    const Outcome next = run("wait 1000\n" + kQuit);
    ASSERT_EQ(next.exitCode, 0) << next.errors;
    const auto after = requests();
    std::vector<Event> logins;
    for (std::size_t i = before; i < after.size(); ++i) {
      if (field(after[i], "path") == "/MiniPortal/gateway/checklogin.asp")
        logins.push_back(after[i]);
    }
    if (!remember) {
      EXPECT_TRUE(logins.empty());
      EXPECT_TRUE(next.written("usernickname").empty());
      continue;
    }
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(field(logins[0], "status"), "200");
    expectSignedQuery(field(logins[0], "query"), "10001", {});
    EXPECT_EQ(next.written("usernickname"), std::vector<std::string>{kNickname});
    EXPECT_TRUE(next.alerts().empty());
    EXPECT_FALSE(next.of({{"event", "window.show"}, {"window", "rwForm"}}).empty());
    expectPasswordNowhere(kPassword);
  }
}

}  // namespace
