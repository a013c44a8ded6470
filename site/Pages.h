// The demo site's HTML pages: the task server's task and account pages, the main host's home,
// news, registration and password pages, and the pages of the task window's sign-in and logout.
// Pages are built as UTF-8; the server sends them in GBK.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "site/SiteState.h"

namespace site {

struct PageRequest {
  SiteState& state;
  std::optional<MemberState> viewer;                     // the member the page recognises, if any
  std::string siteRoot;                                  // the site's own address, ending in "/"
  std::string path;                                      // lower case
  std::function<std::string(const std::string&)> param;  // a query parameter, UTF-8
};

struct Page {
  std::string title;
  std::string body;  // HTML inside the page frame
  int status = 200;
};

struct PageRoute {
  std::string_view path;  // lower case; one ending in "/" also answers the path without it
  bool memberOnly;        // without a recognised member the page asks for a login instead
  Page (*build)(const PageRequest&);
};

// The route of a lower-case path, or nullptr. News pages ("/news/N.html") are one route.
const PageRoute* findPage(std::string_view lowerPath);

// A whole HTML document around a page, with the site's navigation and the viewer's name.
std::string renderDocument(const Page& page, const std::optional<MemberState>& viewer);

Page loginNeededPage();
Page notFoundPage();
Page signedInPage(const MemberState& member);
Page signInFailedPage(const std::string& reason);
Page loggedOutPage();

}  // namespace site
