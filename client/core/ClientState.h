// The client's single process-wide record. Every part of the client reads and writes its fields
// directly; nothing in it is saved except through the settings file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace client {

// A text field that starts "unset" starts empty here: wherever an unset text is joined into an
// address or shown it reads as empty text, so the two cannot be told apart.
struct ClientState {
  std::string configPath;

  // Bases of the site's addresses, each ending in "/"; fixed after initParam.
  std::string siteBaseUrl;
  std::string taskBaseUrl;
  std::string portalBaseUrl;
  std::string clientVersion;

  // The login and the logged-in user's values.
  bool loggedIn = false;
  std::string account;
  std::string credential;  // the MD5 text of the password, never the password itself
  std::string userId;
  std::string nickname;
  std::string money;
  std::int32_t userLevel = 0;
  std::string avatarUrl;
  std::string userGrade;

  // The poller's last-seen markers (the first five are loaded at start-up).
  std::string pubRwLastId;
  std::string glRwLastId;
  std::string pubNoticeId;
  std::string msgMeId;
  std::string userTgId;
  std::string pubNewTs;
  std::string pubNewRwBack;
  std::string pubNewExplain;
  std::string pubNewPrize;
  std::string pubNewTx;
  std::string pubNewPf;
  std::string pubNewPfsj;

  std::string remindersOn = "1";
  std::string signedQuery;
  std::int16_t autoRefreshTicks = 0;

  // The skin: an unset tint field is empty in the signed query and counts as 0 elsewhere.
  std::optional<std::int16_t> skinColor;
  std::optional<std::int16_t> skinGray;
  std::optional<std::int16_t> skinAlpha;
  std::int16_t skinId = 0;        // the skin start-up sets it from "skinid"
  std::int16_t lastSkinId = 112;  // the skin start-up sets it from "skinnum"
  std::int16_t skinBrowseId = 0;

  std::string alertText;
};

}  // namespace client
