/*
 * Carries out the login against the portal gateway and turns its reply into the user's values and
 * the summary panel. Every gateway request rebuilds the signed query first, so it carries the
 * current account, credential and skin tint. A successful login_Do stores the user id and the
 * protected credential, downloads the avatar, writes the summary into the start page and signs the
 * task window in; logout undoes the stored part. Values from the reply are parsed strictly and
 * escaped before they reach markup.
 */
#include "client/core/Login.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "client/core/App.h"
#include "client/core/CredentialStore.h"
#include "client/core/Html.h"
#include "client/core/InitParam.h"
#include "client/core/Portal.h"
#include "client/notify/AlertForm.h"
#include "client/taskwin/RwForm.h"
#include "common/cy.h"
#include "common/md5.h"
#include "common/net.h"

namespace client {
namespace {

// The login field's hint text; an account equal to it counts as empty.
constexpr const char* kHintText = "邮箱/ID";
constexpr const char* kUnknown = "--";

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// Reply values sit between bracket tags, e.g. the nickname between "[nickname]" and "[/nickname]".
std::string field(const std::string& reply, const std::string& name) {
  return cy::getTagValue(reply, "[" + name + "]", "[/" + name + "]");
}

// An unset tint gives an empty value, so the query reads "color=&gray=..." rather than carrying a
// zero.
std::string decimalOrEmpty(const std::optional<std::int16_t>& value) {
  return value ? std::to_string(*value) : std::string();
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::optional<double> parseAmount(const std::string& text) {
  const std::string_view t = trimmed(text);
  double value = 0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
  // Rejects empty text, trailing characters, infinities and NaN: "100" gives 100, while "100元" and
  // "1e999" give none.
  if (t.empty() || error != std::errc() || end != t.data() + t.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// The last `count` characters of UTF-8 text (continuation bytes belong to their character).
std::string lastCharacters(const std::string& text, int count) {
  // Walks back from the end, counting only bytes that start a character; for "a.png" with count 4
  // it stops at '.', giving ".png".
  std::size_t at = text.size();
  while (at > 0 && count > 0) {
    --at;
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) --count;
  }
  return text.substr(at);
}

void downloadAvatar(App& app) {
  const ClientState& s = app.state;
  if (const auto name = avatarFileName(s.userId, s.avatarUrl)) {
    cy::downloadToFile(s.avatarUrl, app.settings.folder + "/" + *name);
  }
}

}  // namespace

std::optional<std::string> avatarFileName(const std::string& userId, const std::string& avatarUrl) {
  if (avatarUrl.empty()) return std::nullopt;
  // User "42" with an address ending "a.jpg" gives "42.jpg".
  const std::string name = userId + lastCharacters(avatarUrl, 4);
  const bool leavesFolder = name.find_first_of("/\\:") != std::string::npos ||
                            contains(name, "..") || name.empty() || name == ".";
  if (leavesFolder) return std::nullopt;
  return name;
}

std::optional<std::int32_t> parseLevel(const std::string& text) {
  const std::string_view t = trimmed(text);
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
  // Parses the whole trimmed text: " 7 " gives 7, while "7级" or an out-of-range value gives none.
  if (t.empty() || error != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return value;
}

Summary summaryOf(const ClientState& state, const std::string& level) {
  const auto amount = parseAmount(state.money);
  const bool vip = amount && *amount >= 100;
  const auto parsedLevel = parseLevel(level);
  Summary summary;
  summary.usernickname = escapeText(state.nickname + "(" + state.userId + ")");
  summary.isVip =
      vip ? R"(<img src="images/ico-vip.gif">)" : R"(<img src="images/ico-common.gif">)";
  summary.money = state.money.empty() ? kUnknown : escapeText(state.money);
  summary.dengji = parsedLevel ? std::to_string(*parsedLevel) : kUnknown;
  // The avatar address goes into an unquoted src, so it needs the attribute escaping rather than
  // escapeText.
  summary.touxiang =
      "<img src=" + escapeUnquotedAttribute(state.avatarUrl) + "  class='use_img' />";
  return summary;
}

std::string makeIdKey(const std::string& clientKey, const std::string& value) {
  return md5::md5Hex(clientKey + value);
}

void buildAuthQuery(App& app) {
  ClientState& s = app.state;
  // rndYzm takes a fresh cy::randomCode(6) on every build, and idkey ties the account to the
  // client key.
  s.signedQuery = "rndYzm=" + cy::randomCode(6) + "&uid=" + s.account + "&pass=" + s.credential +
                  "&clientVersion=" + s.clientVersion +
                  "&idkey=" + makeIdKey(app.settings.clientKey, s.account) +
                  "&color=" + decimalOrEmpty(s.skinColor) + "&gray=" + decimalOrEmpty(s.skinGray) +
                  "&alpha=" + decimalOrEmpty(s.skinAlpha) + "&skinid=" + std::to_string(s.skinId);
}

std::string askGateway(App& app, const std::string& page) {
  buildAuthQuery(app);
  return cy::httpGetText(app.state.portalBaseUrl + "gateway/" + page + "?" + app.state.signedQuery);
}

bool requireLogin(App& app) {
  if (app.state.loggedIn) return true;
  showAlert(app, "您还没有登录哦~ 请输入账号密码登录。");
  showLoginPanel(app);
  return false;
}

void logout(App& app) {
  ClientState& s = app.state;
  // Clears the in-memory login first, then the stored account, credential and auto-login, so a
  // restart does not log back in.
  s.loggedIn = false;
  s.account.clear();
  s.credential.clear();
  s.userId.clear();
  showLoginPanel(app);
  iniWrite(s, "userid", "");
  saveStoredCredential(s.configPath, "");
  iniWrite(s, "autologin", "0");
  // The logout page is reached with the signed query as last built, still carrying the old account
  // and credential.
  app.rwForm->rwWb.navigate(s.taskBaseUrl + "gateway/logout.asp?status=5&" + s.signedQuery);
  app.rwForm->window().hide();
}

void Form1::login() {
  ClientState& s = app.state;
  if (!net::isOnline()) {
    showAlert(app, "您现在未联网， 请检查您的网络连接  ");
    return;
  }
  // A missing uid element leaves the previous account in place; a missing password reads as empty.
  if (auto uid = mainWb.elementValue("uid")) s.account = std::move(*uid);
  std::string password = mainWb.elementValue("pass").value_or("");
  const bool remember = mainWb.elementChecked("inpAutoLogin").value_or(false);
  // The remember choice is saved before validation, so it is stored even when the login stops at a
  // missing field.
  iniWrite(s, "autologin", remember ? "1" : "0");
  if (s.account.empty() || s.account == kHintText) {
    showAlert(app, "请输入账号，可以是邮箱或者ID");
    return;
  }
  if (password.empty()) {
    showAlert(app, "请输入密码");
    return;
  }
  // Only the MD5 text is kept; the local copy of the password is overwritten at once.
  s.credential = md5::md5Hex(password);
  std::fill(password.begin(), password.end(), '\0');
  login_Do();
}

void Form1::login_Do() {
  ClientState& s = app.state;
  const std::string reply = askGateway(app, "checklogin.asp");
  if (!cy::isServerReply(reply)) return;
  if (contains(reply, "error:")) {
    showAlert(app, withoutMarker(reply, "error:"));
    return;
  }

  s.loggedIn = true;
  s.nickname = field(reply, "nickname");
  s.money = field(reply, "money");
  const std::string level = field(reply, "dengji");
  s.userLevel = parseLevel(level).value_or(0);
  s.userId = field(reply, "id");
  s.avatarUrl = field(reply, "txurl");
  s.userGrade = field(reply, "fbq");
  downloadAvatar(app);
  iniWrite(s, "userid", s.userId);
  saveStoredCredential(s.configPath, s.credential);
  const Summary summary = summaryOf(s, level);

  writeSummary(readFragment(app, "havelogin.txt"), summary);
  mainWb.setVisible(true);

  buildAuthQuery(app);
  app.rwForm->rwWb.navigate(s.portalBaseUrl + "gateway/rightWindowlogin.asp?v=soft&" +
                            s.signedQuery);
  // Docking needs the main window on screen; when it is hidden the task window is only signed in,
  // not placed.
  if (window_->visible()) {
    prepareTaskWindow(app);
    dockTaskWindow(app);
  }
}

void Form1::writeSummary(const std::string& fragment, const Summary& summary) {
  using platform::DocumentWrite;
  const std::array group = {
      DocumentWrite::bodyAttribute("scroll", "no"),
      DocumentWrite::bodyStyle("border", "0px"),
      DocumentWrite::innerHtml("userinfro_leftdiv", fragment),
      DocumentWrite::innerHtml("usernickname", summary.usernickname),
      DocumentWrite::innerHtml("isVip", summary.isVip),
      DocumentWrite::innerHtml("money", summary.money),
      DocumentWrite::innerHtml("dengji", summary.dengji),
      DocumentWrite::innerHtml("touxiang", summary.touxiang),
  };
  mainWb.writeDocument(group);
}

void Form1::assign() {
  // Check-in needs a login; the reply's error: or success: text is shown with its marker removed,
  // and any other reply is silent.
  if (!requireLogin(app)) return;
  const std::string reply = askGateway(app, "Assign.asp");
  if (!cy::isServerReply(reply)) return;
  if (contains(reply, "error:")) {
    showAlert(app, withoutMarker(reply, "error:"));
  } else if (contains(reply, "success:")) {
    showAlert(app, withoutMarker(reply, "success:"));
  }
}

}  // namespace client
