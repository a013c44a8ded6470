// The site program itself, run as a real process: it tells its port, serves the shipped data,
// logs while it runs, stops on SIGTERM, and refuses bad command lines and broken data clearly.
#include <gtest/gtest.h>
#include <httplib.h>

#include "SiteTesting.h"

namespace {

using sitetest::fromGbk;
using sitetest::replyField;

// The same client key is passed to the process with --client-key and used to sign the test's
// queries, so they must match.
const char kKey[] = "ProgramTestKey-23chars!";

TEST(SiteProgram, ServesOnAFreePortLogsAndStopsOnSigterm) {
  sitetest::TempDir dir;
  auto log = dir.path() / "requests.jsonl";
  // The process writes its request log into the temporary folder. A positive port() means it
  // reported the port it chose.
  sitetest::SiteProcess site({"--request-log", log.string(), "--client-key", kKey});
  ASSERT_GT(site.port(), 0);

  httplib::Client client("127.0.0.1", site.port());
  std::string query =
      sitetest::signedQuery("demo", sitetest::md5Upper("demo123"), kKey) + "&sjs=ABCD2345";
  auto login = client.Get(("/MiniPortal/gateway/checklogin.asp?" + query).c_str());
  ASSERT_TRUE(login);
  EXPECT_EQ(replyField(fromGbk(login->body), "txurl"), site.baseUrl() + "images/avatar/10001.gif");

  // The shipped timeline publishes two tasks and a notice at start.
  auto poll = client.Get(("/MiniPortal/gateway/CheckRw.asp?" + query).c_str());
  ASSERT_TRUE(poll);
  std::string reply = fromGbk(poll->body);
  // Tasks published through the admin request in the protocol tests get maxid 100231 for the first
  // one, so two tasks give 100232. The first notice gets 1001.
  EXPECT_EQ(replyField(reply, "maxid"), "100232") << reply;
  EXPECT_EQ(replyField(reply, "noticeid"), "1001") << reply;

  auto avatar = client.Get("/images/avatar/10001.gif");
  ASSERT_TRUE(avatar);
  EXPECT_TRUE(avatar->body.starts_with("GIF89a"));

  // Three requests give three lines, read while the process still runs. The first line is the
  // login, and its pass value must appear as *** between the other parameters.
  auto lines = sitetest::readLines(log);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("&pass=***&"), std::string::npos) << lines[0];
  EXPECT_EQ(site.stop(), 0);
}

TEST(SiteProgram, AnswersHelpAndRefusesBadCommandLines) {
  sitetest::TempDir dir;
  // The bad timeline fails on its second line, and the error must name the file and that line. The
  // empty folder has no members.txt.
  auto badTimeline = dir.write("timeline.txt", "0 task title=ok\n5 party title=x\n");
  dir.write("empty/readme.txt", "no members here\n");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string output;  // expected in standard output (exit 0) or standard error
  };
  // Command-line mistakes exit with 2, unreadable data or an unopenable log exit with 1, and
  // --help exits with 0 and prints to standard output.
  const Case cases[] = {
      {{"--help"}, 0, "--request-log FILE"},
      {{"--bogus"}, 2, "unknown option --bogus"},
      {{"--port"}, 2, "--port needs a value"},
      {{"--port", "70000"}, 2, "--port takes a number"},
      {{"--port", "80x"}, 2, "--port takes a number"},
      {{"--timeline", badTimeline.string()}, 1, "timeline.txt:2: unknown event kind \"party\""},
      {{"--data", (dir.path() / "empty").string()}, 1, "members.txt: cannot be read"},
      {{"--request-log", (dir.path() / "no" / "such" / "log").string()},
       1,
       "cannot open the request log"},
  };
  for (const Case& c : cases) {
    sitetest::ProgramRun run = sitetest::runSiteProgram(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args[0];
    const std::string& where = c.exitCode == 0 ? run.out : run.err;
    EXPECT_NE(where.find(c.output), std::string::npos) << c.args[0] << ": " << where;
    // A failing run must write nothing at all to standard output.
    if (c.exitCode != 0) {
      EXPECT_EQ(run.out, "") << c.args[0];
    }
  }
}

TEST(SiteProgram, SaysSoWhenThePortIsTaken) {
  sitetest::SiteProcess first({});
  std::string port = std::to_string(first.port());
  // The first process holds the port, so the second must fail with exit code 1 and name the
  // address it could not listen on.
  sitetest::ProgramRun second = sitetest::runSiteProgram({"--port", port});
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_NE(second.err.find("cannot listen on 127.0.0.1:" + port), std::string::npos) << second.err;
}

}  // namespace
