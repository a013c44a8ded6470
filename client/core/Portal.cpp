/*
 * Helpers shared by the main window's handlers: writing a fragment into the start page's left
 * panel, and reading fragments from res with an inline error fragment when a file is missing or
 * empty. They also open addresses outside the client and strip reply markers.
 */
#include "client/core/Portal.h"

#include <array>

#include "client/core/App.h"
#include "client/core/Html.h"
#include "common/cy.h"
#include "common/net.h"

namespace client {
namespace {

void writePanel(App& app, const std::string& fragment) {
  platform::Browser& mainWb = app.Form1->mainWb;
  const std::array group = {
      platform::DocumentWrite::bodyAttribute("scroll", "no"),
      platform::DocumentWrite::bodyStyle("border", "0px"),
      platform::DocumentWrite::innerHtml("userinfro_leftdiv", fragment),
  };
  mainWb.writeDocument(group);
  mainWb.setVisible(true);
}

}  // namespace

std::string readFragment(App& app, const std::string& name) {
  std::string text = cy::readTextFile(app.localFile(name));
  if (!text.empty()) return text;
  // Only the name is escaped; the fixed text tells the user the interface file is missing and to
  // reinstall the client.
  return "<p class=\"missing\">界面文件缺失：res/" + escapeText(name) + "，请重新安装客户端。</p>";
}

void showLoginPanel(App& app) {
  writePanel(app, readFragment(app, "needlogin.txt"));
}

void showRegPanel(App& app) {
  if (!net::isOnline()) return;
  writePanel(app, readFragment(app, "needreg.txt"));
}

void openExternal(App& app, const std::string& url) {
  const char* marker = url.find('?') != std::string::npos ? "&fr=client" : "?fr=client";
  app.desktop.shell().openUrl(url + marker + app.state.clientVersion);
}

std::string withoutMarker(std::string text, const std::string& marker) {
  // Searches again from the erase point, so every occurrence goes, e.g. "error:x" with "error:"
  // gives "x".
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
    text.erase(at, marker.size());
  }
  return text;
}

}  // namespace client
