// HTTP GET over libcurl with the four time-outs of the seam.
#pragma once

#include "platform/Services.h"

namespace platform::posix {

class PosixHttp final : public Http {
 public:
  PosixHttp();
  HttpResponse get(const HttpRequest& request) override;

  // What a request without time-outs of its own gets, so that a dead server cannot hold a caller
  // for ever: the bounds the usual desktop request objects apply by default.
  static constexpr HttpTimeouts kOwnDefaults{std::chrono::seconds(60), std::chrono::seconds(60),
                                             std::chrono::seconds(30), std::chrono::seconds(30)};
};

}  // namespace platform::posix
