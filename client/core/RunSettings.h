// What one run of the client is pointed at: its folder and the site. The defaults are the build
// settings; the command line can point a run at another site without rebuilding.
#pragma once

#include <string>

#include "BuildSettings.h"

namespace client {

struct RunSettings {
  std::string folder;     // the client's folder: "config.ini" and the avatar picture
  std::string resFolder;  // the local pages and fragments; empty: folder + "/res"
  std::string siteUrl = build::kSiteBaseUrl;          // the site's main host
  std::string taskServerUrl = build::kTaskServerUrl;  // the task server's root
  std::string clientKey = build::kClientKey;          // shared with the site for the id key

  // The task server's "/V2.0/" base, which the poller's agent-task notice points into.
  std::string v2BaseUrl() const;
};

// The URL with a final "/" (added when missing).
std::string withFinalSlash(std::string url);

}  // namespace client
