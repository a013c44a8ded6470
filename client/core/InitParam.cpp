/*
 * Sets the client record's start values from the run settings and the settings file. The site,
 * task and portal bases all end in a slash, and the task and portal bases hang off the task
 * server. Five poller markers come from section "User" of config.ini.
 */
#include "client/core/InitParam.h"

#include "common/ini.h"

namespace client {
namespace {
constexpr const char* kSection = "User";
}

std::string withFinalSlash(std::string url) {
  if (url.empty() || url.back() != '/') url += '/';
  return url;
}

std::string RunSettings::v2BaseUrl() const {
  return withFinalSlash(taskServerUrl) + "V2.0/";
}

void initParam(ClientState& state, const RunSettings& settings) {
  const std::string taskServer = withFinalSlash(settings.taskServerUrl);
  state.siteBaseUrl = withFinalSlash(settings.siteUrl);
  state.taskBaseUrl = taskServer + "V4.0/";
  state.portalBaseUrl = taskServer + "MiniPortal/";
  state.clientVersion = build::kClientVersion;
  state.loggedIn = false;

  // Set before the marker reads below, since iniRead uses this path.
  state.configPath = cy::settingsFilePath(settings.folder, "config.ini");

  state.pubRwLastId = iniRead(state, "Pub_Rw_Lastid");
  state.glRwLastId = iniRead(state, "GL_Rw_Lastid");
  state.pubNoticeId = iniRead(state, "Pub_noticeid");
  state.msgMeId = iniRead(state, "Msgmeid");
  state.userTgId = iniRead(state, "User_TGid");

  // Assigned as a string: the literal trips a false -Wrestrict warning of GCC 12 at -O2.
  state.remindersOn = std::string("1");
}

std::string iniRead(const ClientState& state, const std::string& key) {
  return cy::iniRead(state.configPath, kSection, key);
}

void iniWrite(const ClientState& state, const std::string& key, const std::string& value) {
  cy::iniWrite(state.configPath, kSection, key, value);
}

}  // namespace client
