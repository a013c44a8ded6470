// The client's start values from the run's settings and "config.ini".
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "client/core/InitParam.h"
#include "common/ini.h"

namespace {

// The site address has no final slash and the task-server address has one, so the tests cover both
// ways of joining.
client::RunSettings settingsIn(const std::filesystem::path& folder) {
  client::RunSettings settings;
  settings.folder = folder.string();
  settings.siteUrl = "http://www.site.test";
  settings.taskServerUrl = "http://task.site.test:8080/";
  return settings;
}

TEST(InitParam, BaseUrlsEndInASlashAndTheTaskServerCarriesThePaths) {
  test_support::InstalledServices services;
  client::ClientState state;
  // Start values opposite to those initParam sets, so the test shows loggedIn cleared and
  // remindersOn set to 1.
  state.loggedIn = true;
  state.remindersOn = "0";
  const client::RunSettings settings = settingsIn(services.temp.path());
  client::initParam(state, settings);
  EXPECT_EQ(state.siteBaseUrl, "http://www.site.test/");
  // The version paths hang off the task server's address without doubling its slash: ":8080/" plus
  // "V4.0/".
  EXPECT_EQ(state.taskBaseUrl, "http://task.site.test:8080/V4.0/");
  EXPECT_EQ(state.portalBaseUrl, "http://task.site.test:8080/MiniPortal/");
  EXPECT_EQ(settings.v2BaseUrl(), "http://task.site.test:8080/V2.0/");
  EXPECT_EQ(state.clientVersion, "1025");
  EXPECT_FALSE(state.loggedIn);
  EXPECT_EQ(state.remindersOn, "1");
  EXPECT_EQ(state.configPath, (services.temp / "config.ini").string());
}

TEST(InitParam, SettingsFileInARootFolderHasNoDoubledSeparator) {
  test_support::InstalledServices services;
  client::ClientState state;
  // With the folder "/" the settings path is "/config.ini", not "//config.ini".
  client::initParam(state, settingsIn("/"));
  EXPECT_EQ(state.configPath, "/config.ini");
}

TEST(InitParam, MarkersFromTheFileOrEmpty) {
  test_support::InstalledServices services;
  const auto config = services.temp / "config.ini";
  client::ClientState state;

  // With no settings file every marker reads as empty.
  client::initParam(state, settingsIn(services.temp.path()));  // no file at all
  EXPECT_EQ(state.pubRwLastId, "");
  EXPECT_EQ(state.msgMeId, "");

  // Markers are read only from the section User, so a key in Other does not count.
  test_support::writeBytes(config, "[Other]\r\nPub_Rw_Lastid=1\r\n");  // no section "User"
  client::initParam(state, settingsIn(services.temp.path()));
  EXPECT_EQ(state.pubRwLastId, "");

  // Section and key names match regardless of case and surrounding blanks, and values are trimmed
  // but keep leading zeros. The 200-digit value comes back cut to its first 127 bytes.
  test_support::writeBytes(config,
                           "[user]\r\n pub_rw_lastid = 00234 \r\nMsgmeid =77\r\nGL_Rw_Lastid=" +
                               std::string(200, '9') + "\r\nPub_noticeid=5\r\nUser_TGid=6\r\n");
  client::initParam(state, settingsIn(services.temp.path()));
  EXPECT_EQ(state.pubRwLastId, "00234");
  EXPECT_EQ(state.msgMeId, "77");
  EXPECT_EQ(state.glRwLastId, std::string(127, '9'));
  EXPECT_EQ(state.pubNoticeId, "5");
  EXPECT_EQ(state.userTgId, "6");
}

}  // namespace
