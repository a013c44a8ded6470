// The script driver: scripts of user actions and clock steps drive a program on the headless
// desktop and produce the trace; a bad line stops the script with its line number.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <sstream>

#include "DemoProgram.h"
#include "LoopbackServer.h"
#include "TestSupport.h"
#include "common/ini.h"
#include "platform/headless/ScriptDriver.h"
#include "platform/headless/VirtualLoop.h"
#include "platform/headless/Widgets.h"

namespace {

using platform::headless::runScript;

constexpr const char* kPage =
    "<html><body><div id=\"panel\"></div><p id=\"ticks\">0</p></body></html>";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Each test gets a fresh fixture, so the page, the config file and the trace start empty every
// time. Members are destroyed in reverse order of declaration, so app goes before the desktop it
// was built on, and both go before the services and the loopback server they use.
class ScriptDriverTest : public ::testing::Test {
 protected:
  ScriptDriverTest() {
    // The page is written before the App is built, so the page path in its Settings names a file
    // that already exists.
    test_support::writeBytes(services.temp / "page.htm", kPage);
    // Every event the desktop traces is written into the trace stream, which the tests read back
    // as lines.
    desktop = platform::headless::makeHeadlessDesktop({.trace = &trace});
    desktop->attachServices(services.set->services());
    app = std::make_unique<demo::App>(
        *desktop, demo::Settings{(services.temp / "page.htm").string(),
                                 (services.temp / "config.ini").string(), server.url("/fetch")});
    // Referencing the main form creates and loads it before any script runs; the pending events
    // queued by that startup are then run, and the trace is emptied so a test sees only what its
    // own script causes.
    app->main.get();
    desktop->processPendingEvents();
    trace.str("");
  }

  // Runs the script; returns its result and keeps what it wrote to the error stream.
  int run(const std::string& script, const platform::headless::ScriptOptions& options = {}) {
    // The errors stream is never reset here, so a test that runs several scripts clears it itself
    // with errors.str("").
    std::istringstream in(script);
    return runScript(*desktop, in, errors, options);
  }

  test_support::InstalledServices services;
  test_support::LoopbackServer server;
  std::ostringstream trace;
  std::ostringstream errors;
  // The program under test holds a reference to this desktop, which is why app is declared after
  // it.
  std::unique_ptr<platform::headless::HeadlessDesktop> desktop;
  std::unique_ptr<demo::App> app;
};

TEST_F(ScriptDriverTest, ASmallScriptProducesTheExpectedTraceLines) {
  const int code =
      run("# fill the form and follow its link\n"
          "fill web name Ann Lee\n"
          "tick MainForm.web keep on\n"
          "\n"
          "link web go\n"
          "wait 10000\n"
          "click btnMenu choose menu_side\n"
          "slider SideForm.level 42\n");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(errors.str(), "");
  // The config path is part of one trace line, so that expected line is built by concatenation.
  const std::string config = (services.temp / "config.ini").string();
  const std::vector<std::string> expected{
      R"({"t":0,"event":"script","line":2,"action":"fill web name Ann Lee"})",
      R"({"t":0,"event":"document.fill","window":"MainForm","control":"web","target":"name","value":"Ann Lee"})",
      R"({"t":0,"event":"script","line":3,"action":"tick MainForm.web keep on"})",
      R"({"t":0,"event":"document.tick","window":"MainForm","control":"web","target":"keep","checked":true})",
      R"({"t":0,"event":"script","line":5,"action":"link web go"})",
      R"j({"t":0,"event":"messagebox","text":"hello Ann Lee (kept)","title":"Demo","icon":"information"})j",
      R"({"t":0,"event":"browser.cancel","window":"MainForm","control":"web","url":"demo://hello/"})",
      R"({"t":0,"event":"script","line":6,"action":"wait 10000"})",
      R"({"t":10000,"event":"document.write","window":"MainForm","control":"web","kind":"innerHTML","target":"ticks","value":"1"})",
      R"({"t":10000,"event":"script","line":7,"action":"click btnMenu choose menu_side"})",
      R"({"t":10000,"event":"skin","op":"menuEnableSkin","enable":1})",
      R"({"t":10000,"event":"menu.popup","window":"MainForm","menu":"menu_demo","skinned":true,"skin":""})",
      R"({"t":10000,"event":"menu.choose","item":"menu_side","caption":"Side"})",
      R"({"t":10000,"event":"window.create","window":"SideForm","caption":"Side","left":3450,"top":0,"width":5490,"height":3045})",
      R"({"t":10000,"event":"skin","op":"subclassWindow","widget":"SideForm.level","item":"slider.hue"})",
      R"({"t":10000,"event":"window.show","window":"SideForm"})",
      R"({"t":10000,"event":"skin","op":"menuEnableSkin","enable":0})",
      R"({"t":10000,"event":"script","line":8,"action":"slider SideForm.level 42"})",
      R"({"t":10000,"event":"slider.value","window":"SideForm","control":"level","value":42})",
      R"({"t":10000,"event":"setting","file":")" + config +
          R"(","section":"User","key":"level","value":"42"})",
      R"({"t":10000,"event":"quit","exitCode":0})",
  };
  EXPECT_EQ(lines(trace.str()), expected);
  // The slider value reaches the config file on disk, not only the trace.
  EXPECT_EQ(cy::iniRead(config, "User", "level"), "42");
}

// The field receives the full text with its inner spaces, but the trace replaces the value with
// *** both in the echoed script line and in the document.fill event; a value typed into the name
// field is traced as it is.
TEST_F(ScriptDriverTest, WhatIsTypedIntoAPasswordFieldIsNeverTraced) {
  EXPECT_EQ(run("fill web secret pa ss w0rd\nfill web name visible\n"), 0);
  auto& web = static_cast<platform::Browser&>(*desktop->findWindow("MainForm")->control("web"));
  EXPECT_EQ(web.elementValue("secret"), "pa ss w0rd");
  // Searching for a fragment of the password, not the whole text, also catches a partly masked
  // value.
  EXPECT_EQ(trace.str().find("w0rd"), std::string::npos) << trace.str();
  EXPECT_NE(trace.str().find(R"("action":"fill web secret ***")"), std::string::npos);
  EXPECT_NE(trace.str().find(R"("target":"secret","value":"***")"), std::string::npos);
  EXPECT_NE(trace.str().find(R"("target":"name","value":"visible")"), std::string::npos);
}

TEST_F(ScriptDriverTest, ABadLineStopsTheScriptWithItsNumber) {
  const std::pair<std::string, std::string> cases[] = {
      {"frobnicate now", "unknown action \"frobnicate\""},
      {"wait", "\"wait\" needs 1 argument"},
      {"wait soon", "wait needs a number of milliseconds"},
      {"wait -5", "wait needs a number of milliseconds"},
      {"click nowhere", "no control \"nowhere\""},
      {"click Elsewhere.btnMenu", "no window \"Elsewhere\""},
      {"fill btnMenu name x", "\"btnMenu\" is not a browser"},
      {"fill web missing x", "no text field with id \"missing\" in web"},
      {"fill web name \"unterminated", "the text is not a well-formed quoted string"},
      {"tick web keep maybe", "tick needs on or off"},
      {"tick web name on", "no check box with id \"name\" in web"},
      {"link web nolink", "no link with id \"nolink\" in web"},
      {"click btnMenu choose menu_nothing", "no pop-up menu offered \"menu_nothing\""},
      {"click btnSide choose menu_side", "no pop-up menu offered \"menu_side\""},
      {"click btnMenu pick menu_side", "expected \"choose ITEM\""},
      {"menu menu_sep", "no menu item \"menu_sep\" that can be chosen"},
      {"tray middle", "tray needs left or right"},
      {"event web bogus",
       "unknown browser event \"bogus\" (error, progress, command, downloadbegin)"},
      {"event web error", "event error needs a status code"},
      {"event web command 2 yes", "event command needs COMMAND and 0 or 1"},
      {"network maybe", "network needs on or off"},
      {"drag MainForm 10", "\"drag\" needs 3 arguments"},
      {"quit now", "quit takes nothing more"},
  };
  for (const auto& [line, message] : cases) {
    // The errors stream is cleared so each case's message is compared alone.
    errors.str("");
    const int code = run("wait 1\n" + line + "\nmenu menu_quit\n");
    EXPECT_EQ(code, 2) << line;
    EXPECT_EQ(errors.str(), "script line 2: " + message + "\n") << line;
    EXPECT_FALSE(desktop->virtualLoop().quitRequested()) << "line 3 ran after " << line;
    EXPECT_FALSE(desktop->pendingMenuChoice()) << line;
  }
}

// A second button with the same name is added to SideForm, so the bare name becomes ambiguous. The
// error lists every qualified match, and the qualified name works.
TEST_F(ScriptDriverTest, AControlInTwoWindowsMustBeNamedWithItsWindow) {
  // Referencing the side form creates it, and showing it makes SideForm a live window that has
  // controls the driver can search.
  app->side->window().show();
  auto& extra = static_cast<platform::headless::HeadlessWindow&>(app->side->window());
  extra.addButton({.name = "btnMenu"});
  EXPECT_EQ(run("click btnMenu\n"), 2);
  EXPECT_EQ(errors.str(),
            "script line 1: \"btnMenu\" is in more than one window (MainForm.btnMenu, "
            "SideForm.btnMenu)\n");
  errors.str("");
  EXPECT_EQ(run("click MainForm.btnMenu\n"), 0);
  EXPECT_EQ(errors.str(), "");
}

// Each "event" line calls the matching handler on the browser with the parsed arguments. Negative
// numbers pass through unchanged, and 1 and 0 become true and false. The URL given to the error
// handler is the page's path, not anything written in the script.
TEST_F(ScriptDriverTest, BrowserEventsReachTheFormsHandlers) {
  auto& web = static_cast<platform::Browser&>(*desktop->findWindow("MainForm")->control("web"));
  std::vector<std::string> seen;
  web.onNavigateError = [&](const std::string& url, int status) {
    seen.push_back("error " + url + " " + std::to_string(status));
  };
  web.onProgressChange = [&](long progress, long max) {
    seen.push_back("progress " + std::to_string(progress) + "/" + std::to_string(max));
  };
  web.onCommandStateChange = [&](int command, bool enabled) {
    seen.push_back("command " + std::to_string(command) + (enabled ? " on" : " off"));
  };
  web.onDownloadBegin = [&] { seen.push_back("download"); };
  EXPECT_EQ(run("event web error 404\n"
                "event web progress -1 300\n"
                "event web command 2 1\n"
                "event web command -1 0\n"
                "event web downloadbegin\n"),
            0);
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "error " + (services.temp / "page.htm").string() + " 404", "progress -1/300",
                      "command 2 on", "command -1 off", "download"}));
}

TEST_F(ScriptDriverTest, RequestsAreTracedWithThePasswordMaskedAndTheNetworkSwitches) {
  server.server().Get("/fetch", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("success:", "text/plain");
  });
  // The fetch URL carries a long pass value that must reach the server but never the trace.
  app->settings.fetchUrl = server.url("/fetch?uid=ann&pass=0123456789ABCDEF0123456789ABCDEF&v=1");
  // The connectivity service is kept from before the script, so that "network on" can be checked
  // against what it reports.
  platform::Connectivity* real = services.set->services().connectivity;
  EXPECT_EQ(run("click SideForm.btnFetch\n"
                "network off\n"),
            2);  // the side form does not exist yet
  EXPECT_EQ(run("menu menu_side\n"
                "click SideForm.btnFetch\n"
                "network off\n"),
            0);
  // After "network off" the service installed in platform::services() reports offline.
  EXPECT_FALSE(platform::services().connectivity->isOnline());
  const std::string text = trace.str();
  const std::string prefix =
      R"({"t":0,"event":"http","url":")" + server.url("/fetch?uid=ann&pass=***&v=1&sjs=");
  const std::size_t at = text.find(prefix);
  ASSERT_NE(at, std::string::npos) << text;
  const std::string rest = R"(","complete":true,"status":200})"
                           "\n";
  // The traced URL ends with an sjs parameter whose 8 characters are skipped without checking;
  // what follows must close the record as complete with status 200.
  EXPECT_EQ(text.substr(at + prefix.size() + 8, rest.size()), rest);
  EXPECT_EQ(text.find("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(server.targets().size(), 1u);
  // The server received the real pass value, so only the trace is masked.
  EXPECT_NE(server.targets().front().find("pass=0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(run("network on\n"), 0);
  EXPECT_EQ(platform::services().connectivity->isOnline(), real->isOnline());
}

// ScriptOptions.actions adds the word "remember" to the script language. Its function gets the
// words that follow it and returns an empty string on success; any other text becomes a "script
// line N:" error with exit code 2. The "quit" line calls onQuit, and the later "wait 100000" never
// runs, so the virtual clock stays at 0.
TEST_F(ScriptDriverTest, AProgramsOwnActionsAndItsQuitRunFromTheScript) {
  platform::headless::ScriptOptions options;
  std::vector<std::string> got;
  bool quitRan = false;
  options.actions["remember"] = [&](const std::vector<std::string>& words) -> std::string {
    if (words.empty()) return "remember needs a value";
    got = words;
    cy::iniWrite((services.temp / "config.ini").string(), "User", "pass", words.front());
    return {};
  };
  options.onQuit = [&] { quitRan = true; };
  EXPECT_EQ(run("remember SECRET-VALUE extra\nquit\nwait 100000\n", options), 0);
  EXPECT_EQ(got, (std::vector<std::string>{"SECRET-VALUE", "extra"}));
  EXPECT_TRUE(quitRan);
  EXPECT_EQ(desktop->virtualLoop().now(), platform::Milliseconds(0));  // nothing after quit ran
  // The config write made by the action is traced with its value masked as ***.
  EXPECT_NE(trace.str().find(R"("key":"pass","value":"***"})"), std::string::npos);
  EXPECT_EQ(trace.str().find(R"("value":"SECRET-VALUE")"), std::string::npos);
  EXPECT_EQ(run("remember\n", options), 2);
  EXPECT_EQ(errors.str(), "script line 1: remember needs a value\n");
}

TEST_F(ScriptDriverTest, WhenTheProgramEndsItselfTheRestOfTheScriptIsNotRun) {
  EXPECT_EQ(run("tray left\nmenu menu_quit\nclick btnMenu\n"), 0);
  EXPECT_FALSE(app->main.loaded());
  const std::vector<std::string> all = lines(trace.str());
  EXPECT_EQ(all.back(), R"({"t":0,"event":"quit","exitCode":0})");
  EXPECT_EQ(trace.str().find("\"line\":3"), std::string::npos);
}

// The "mouse" line and the "drag" line each reach onMouseMove, which gives 2 moves. Because the
// handler starts a caption drag, the drag moves the window by 150 and -300 and keeps its size, and
// "close" reaches onCloseRequest.
TEST_F(ScriptDriverTest, MouseDragAndCloseReachTheWindow) {
  auto* main = desktop->findWindow("MainForm");
  int moves = 0;
  bool closeAsked = false;
  main->onMouseMove = [&](platform::Point) {
    ++moves;
    main->beginCaptionDrag();
  };
  main->onCloseRequest = [&] { closeAsked = true; };
  const platform::Rect before = main->bounds();
  EXPECT_EQ(run("mouse MainForm\ndrag MainForm 150 -300\nclose MainForm\n"), 0);
  EXPECT_EQ(moves, 2);
  EXPECT_TRUE(closeAsked);
  EXPECT_EQ(main->bounds(),
            (platform::Rect{before.left + 150, before.top - 300, before.width, before.height}));
}

// The demo program as a real process, the way a person runs a program with a script.
class ScriptedProcess : public ::testing::Test {
 protected:
  struct Outcome {
    int exitCode = -1;
    std::string output;  // standard output and standard error
  };

  // The extra text is appended after the other options and before " 2>&1", which sends standard
  // error into the same pipe, so output holds both streams in the order they were written.
  Outcome runDemo(const std::string& script, const std::string& extra = "") {
    test_support::writeBytes(temp / "page.htm", kPage);
    test_support::writeBytes(temp / "script.txt", script);
    const std::string command = std::string(HEADLESS_DEMO_PROGRAM) + " --headless --script " +
                                (temp / "script.txt").string() + " --trace " +
                                (temp / "trace.jsonl").string() + " --page " +
                                (temp / "page.htm").string() + " --config " +
                                (temp / "config.ini").string() + extra + " 2>&1";
    Outcome outcome;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) outcome.output += buffer;
    // pclose returns the wait status; a program that did not exit normally gives an exitCode of
    // -1.
    const int status = pclose(pipe);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
  }

  test_support::TempFolder temp;
};

TEST_F(ScriptedProcess, RunsAScriptAndWritesTheTraceFile) {
  const Outcome outcome = runDemo("wait 20000\nslider SideForm.level 7\n");
  EXPECT_EQ(outcome.exitCode, 2);
  EXPECT_EQ(outcome.output, "script line 2: no window \"SideForm\"\n");

  const Outcome good = runDemo("wait 20000\nmenu menu_side\nslider SideForm.level 7\nquit\n");
  EXPECT_EQ(good.exitCode, 0);
  EXPECT_EQ(good.output, "");
  const std::vector<std::string> trace = lines(test_support::readBytes(temp / "trace.jsonl"));
  ASSERT_FALSE(trace.empty());
  // rfind with position 0 can match only at the start, so this checks that the first trace line
  // begins with the creation of MainForm at time 0.
  EXPECT_EQ(trace.front().rfind(R"({"t":0,"event":"window.create","window":"MainForm")", 0), 0u);
  EXPECT_NE(
      std::find(
          trace.begin(), trace.end(),
          R"({"t":20000,"event":"document.write","window":"MainForm","control":"web","kind":"innerHTML","target":"ticks","value":"2"})"),
      trace.end());
  // After the end, the program's teardown takes its windows away.
  auto quit = std::find(trace.begin(), trace.end(), R"({"t":20000,"event":"quit","exitCode":0})");
  ASSERT_NE(quit, trace.end());
  for (auto after = quit + 1; after != trace.end(); ++after) {
    const bool teardown = after->find(R"("event":"window.destroy")") != std::string::npos ||
                          after->find(R"("event":"tray.remove")") != std::string::npos;
    EXPECT_TRUE(teardown) << *after;
  }
  EXPECT_EQ(cy::iniRead(temp / "config.ini", "User", "level"), "7");
}

TEST_F(ScriptedProcess, TheCommandLineIsChecked) {
  // The extra " --trace" comes last, after the valid --trace option, so nothing follows it, and
  // the program exits with code 2 before running the script.
  const Outcome noFile = runDemo("quit\n", " --trace");
  EXPECT_EQ(noFile.exitCode, 2);
  EXPECT_EQ(noFile.output, "--trace needs a file name (or - )\n");
}

}  // namespace
