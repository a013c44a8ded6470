// The login, the signed query that every request for the user carries, and the user summary.
// Form1's own part (login, login_Do, assign) is in Form1.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace client {

struct App;
struct ClientState;

// Ends the login: clears the user's values and the remembered login, signs the task window out.
void logout(App& app);

// True when a user is logged in; otherwise tells the user to log in, shows the login panel and
// answers false.
bool requireLogin(App& app);

// Builds `signedQuery` anew: rndYzm, uid, pass, clientVersion, idkey, color, gray, alpha, skinid,
// in this order, each value as plain text.
void buildAuthQuery(App& app);

// Builds the signed query anew and fetches the portal's gateway page ("checklogin.asp") with it;
// the reply as text, empty on any failure.
std::string askGateway(App& app, const std::string& page);

// The MD5 text of the client key followed by the value.
std::string makeIdKey(const std::string& clientKey, const std::string& value);

// The file name of the avatar picture: the user id and the last four characters of its address.
// None when there is no address, or when the name could leave the client's folder (a separator of
// either kind, a drive colon, "..", or a name that is empty or ".").
std::optional<std::string> avatarFileName(const std::string& userId, const std::string& avatarUrl);

// A level of the reply as a 32-bit integer; none when it is missing or not one.
std::optional<std::int32_t> parseLevel(const std::string& text);

// The contents of the summary panel's five elements, with every value from the site escaped.
struct Summary {
  std::string usernickname;
  std::string isVip;
  std::string money;
  std::string dengji;
  std::string touxiang;
};

// `level` is the reply's level as received: a level that is missing or not a number shows "--",
// as does a missing balance; the VIP icon needs a balance that is a number of at least 100.
Summary summaryOf(const ClientState& state, const std::string& level);

}  // namespace client
