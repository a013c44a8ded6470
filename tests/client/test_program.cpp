// The program qlm itself, run as a process on the headless desktop with a script, against a
// loopback server playing the site: its command line, its trace, its settings file, its exit code.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "ClientFixture.h"
#include "client/ClientProgram.h"
#include "common/ini.h"

namespace client_test {
namespace {

// Holds one run's result. exitCode stays -1 when the process did not end through a normal exit, so
// a check for 0 or 2 fails then. errors is what the program wrote to standard error, and trace is
// the parsed trace file.
struct Outcome {
  int exitCode = -1;
  std::string errors;
  std::vector<TraceEvent> trace;
};

// Keeps one run environment across calls. Both folders live as long as the object, so a second
// run() sees the settings the first run saved in home.
class ProgramRun {
 public:
  // Runs qlm with the arguments (the script and the trace in the test's folder).
  Outcome run(const std::string& arguments, const std::string& script) {
    // The script file is rewritten before every run, so each run() replaces the previous run's
    // script.
    test_support::writeBytes(work / "script.txt", script);
    // The user's key file goes into the test's folder, not the real configuration folder.
    // Never a screen: without --headless the program must say so rather than open windows.
    const std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME=" + (work / "config").string() + " " +
        std::string(QLM_PROGRAM) + " " + arguments + " 2>" + (work / "errors.txt").string() +
        " </dev/null";
    // The command goes through the shell, so the returned value is a wait status and not the exit
    // code itself.
    const int status = std::system(command.c_str());
    Outcome outcome;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.errors = test_support::readBytes(work / "errors.txt");
    // The trace is read from the fixed path even when the arguments named no --trace, as in the
    // command-line mistake cases.
    outcome.trace = parseTrace(test_support::readBytes(work / "trace.jsonl"));
    return outcome;
  }

  // Builds the usual headless arguments: the script and trace in work, and the client folder in
  // home. Tests append --site and other options after it.
  std::string headless() const {
    return "--headless --script " + (work / "script.txt").string() + " --trace " +
           (work / "trace.jsonl").string() + " --home " + home.path().string();
  }

  // Reads a key from the User section of config.ini in the home folder, the place a login saves
  // its remembered settings.
  std::string config(const std::string& key) {
    return cy::iniRead(home / "config.ini", "User", key);
  }

  test_support::InstalledServices services;  // the GBK codec for the site's replies
  test_support::TempFolder work;
  test_support::TempFolder home;
};

// Keeps the events whose name equals the given one, in trace order.
std::vector<TraceEvent> ofKind(const std::vector<TraceEvent>& trace, const std::string& event) {
  std::vector<TraceEvent> matching;
  for (const TraceEvent& e : trace) {
    if (e.event() == event) matching.push_back(e);
  }
  return matching;
}

const char* kLoginAndQuit =
    "fill Form1.mainWb uid user@example.com\n"
    "fill Form1.mainWb pass secret\n"
    "tick Form1.mainWb inpAutoLogin on\n"
    "follow Form1.mainWb qlm://login/\n"
    "wait 1000\n"
    "follow Form1.mainWb qlm://allmission/\n"
    "tray right choose menu_quit\n"
    "wait 1000\n";

// Each row is arguments plus the expected settings, parsed against the program folder /opt/q. For
// example, --home /tmp/h moves the folder but leaves res at /opt/q/res. --site alone also points
// the task server at that site, while an explicit --task-server keeps its own address.
TEST(CommandLine, PointsTheRunAtItsFolderAndSite) {
  const struct {
    std::vector<std::string> arguments;
    std::string folder, res, site, taskServer, key;
  } cases[] = {
      {{}, "/opt/q", "/opt/q/res", build::kSiteBaseUrl, build::kTaskServerUrl, build::kClientKey},
      {{"--home", "/tmp/h"},
       "/tmp/h",
       "/opt/q/res",
       build::kSiteBaseUrl,
       build::kTaskServerUrl,
       build::kClientKey},
      {{"--site", "http://127.0.0.1:8080/"},
       "/opt/q",
       "/opt/q/res",
       "http://127.0.0.1:8080/",
       "http://127.0.0.1:8080/",
       build::kClientKey},
      {{"--task-server", "http://t/", "--site", "http://s/", "--client-key", "k", "--res", "/r"},
       "/opt/q",
       "/r",
       "http://s/",
       "http://t/",
       "k"},
  };
  for (const auto& c : cases) {
    // The table is const, so each row's arguments are copied into a vector the call can take
    // options from.
    std::vector<std::string> arguments = c.arguments;
    client::RunSettings settings;
    // An empty result is expected for every row, since all of these command lines are valid.
    EXPECT_EQ(client::takeClientArguments(arguments, "/opt/q", settings), "");
    EXPECT_EQ(settings.folder, c.folder);
    EXPECT_EQ(settings.resFolder, c.res);
    EXPECT_EQ(settings.siteUrl, c.site);
    EXPECT_EQ(settings.taskServerUrl, c.taskServer);
    EXPECT_EQ(settings.clientKey, c.key);
  }
}

TEST(Program, LogsInByScriptAndQuitsThroughTheMenu) {
  ProgramRun program;
  Site site;
  // The login reply carries the user's fields in bracketed tags. Its id, 1234, is what the test
  // later expects in the saved userid.
  site.reply(kLoginPath,
             "success:[nickname]小明[/nickname][money]150[/money][dengji]3[/dengji][id]1234[/id]");
  const Outcome outcome = program.run(program.headless() + " --site " + site.root(), kLoginAndQuit);
  // Streaming errors into the failure message shows the program's own complaint when the exit code
  // differs.
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  EXPECT_EQ(outcome.errors, "");

  ASSERT_EQ(site.targetsTo(kLoginPath).size(), 1u);
  EXPECT_EQ(program.config("autologin"), "1");
  EXPECT_EQ(program.config("userid"), "1234");

  // The res folder travels beside the program.
  const auto tray = ofKind(outcome.trace, "tray.add");
  ASSERT_EQ(tray.size(), 1u);
  EXPECT_EQ(tray[0].get("icon"),
            std::filesystem::path(QLM_PROGRAM).parent_path().string() + "/res/24.ico");
  bool hall = false;
  for (const TraceEvent& e : ofKind(outcome.trace, "browser.navigate")) {
    // Only the prefix is compared, because the sjs value at the end changes from run to run.
    hall |= e.get("url").starts_with(site.root() + "V4.0/Hall.asp?missionorder=time&v=soft&sjs=");
  }
  EXPECT_TRUE(hall);
  const auto quit = ofKind(outcome.trace, "quit");
  ASSERT_EQ(quit.size(), 1u);
  EXPECT_EQ(quit[0].get("exitCode"), "0");
  EXPECT_EQ(ofKind(outcome.trace, "tray.remove").size(), 1u);
  // The script stopped at the quit: its last line never ran.
  EXPECT_EQ(ofKind(outcome.trace, "script").back().get("line"), "7");

  // The next start logs the remembered user in by itself.
  const Outcome again = program.run(program.headless() + " --site " + site.root(), "wait 10\n");
  EXPECT_EQ(again.exitCode, 0) << again.errors;
  const auto requests = site.targetsTo(kLoginPath);
  ASSERT_EQ(requests.size(), 2u);
  // The automatic login sends the saved id and a non-empty pass, although this script filled in
  // nothing.
  EXPECT_NE(requests[1].find("&uid=1234&pass="), std::string::npos) << requests[1];
  EXPECT_EQ(requests[1].find("&pass=&"), std::string::npos) << requests[1];
}

TEST(Program, SiteAndTaskServerApart) {
  ProgramRun program;
  Site site;
  Site taskServer;
  const Outcome outcome = program.run(
      program.headless() + " --site " + site.root() + " --task-server " + taskServer.root() +
          " --client-key another-key",
      "fill Form1.mainWb uid 42\nfill Form1.mainWb pass pw\nfollow Form1.mainWb qlm://login/\n"
      "follow Form1.mainWb qlm://reg_inie/\n");
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  // The site itself gets no request: the login goes only to the task server, and the registration
  // link is opened in the browser instead of fetched.
  EXPECT_TRUE(site.targets().empty());
  ASSERT_EQ(taskServer.targetsTo(kLoginPath).size(), 1u);
  const auto opened = ofKind(outcome.trace, "url.open");
  ASSERT_EQ(opened.size(), 1u);
  // The registration address is built on the site root, not on the task server.
  EXPECT_EQ(opened[0].get("url"), site.root() + "reg.asp?fr=soft&v=1025&fr=client1025");
}

TEST(Program, MakesAClientFolderThatDoesNotExistYet) {
  ProgramRun program;
  Site site;
  // Neither new nor home exists yet, so the program has to create both levels.
  const std::filesystem::path fresh = program.work / "new" / "home";
  // No --trace is given, so this test relies only on the exit code and the saved setting.
  const Outcome outcome =
      program.run("--headless --script " + (program.work / "script.txt").string() + " --home " +
                      fresh.string() + " --site " + site.root(),
                  "tick Form1.mainWb inpAutoLogin on\nfollow Form1.mainWb qlm://login/\n");
  EXPECT_EQ(outcome.exitCode, 0) << outcome.errors;
  // The login writes its flag before it checks the form: the setting lands in the new folder.
  EXPECT_EQ(cy::iniRead(fresh / "config.ini", "User", "autologin"), "1");

  // A folder that cannot be made is refused with a clear message.
  test_support::writeBytes(program.work / "file", "x");
  const Outcome refused =
      program.run("--headless --home " + (program.work / "file" / "home").string(), "");
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.errors.find("cannot use the folder"), std::string::npos) << refused.errors;
}

// Every row is a fresh run that must exit with 2, and its standard error must contain the row's
// message as a substring.
TEST(Program, CommandLineMistakes) {
  const struct {
    std::string arguments, error;
  } cases[] = {
      {"--bogus", "unknown argument \"--bogus\""},
      {"--headless --home", "--home needs a value"},
      {"--script x.txt", "--script and --trace need --headless"},
      {"--headless --script /nonexistent/script.txt", "cannot read the script file"},
      {"", "run it with --headless"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    ProgramRun program;
    const Outcome outcome = program.run(c.arguments, "");
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_NE(outcome.errors.find(c.error), std::string::npos) << outcome.errors;
  }
}

TEST(Program, BadScriptLineStopsWithItsNumber) {
  ProgramRun program;
  Site site;
  const Outcome outcome =
      program.run(program.headless() + " --site " + site.root(), "wait 10\nclick Form1.nothing\n");
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_NE(outcome.errors.find("script line 2"), std::string::npos) << outcome.errors;
}

}  // namespace
}  // namespace client_test
