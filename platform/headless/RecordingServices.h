// Decorators the headless desktop puts around the machine's OS services: HTTP requests are
// traced, connectivity can be switched off by a script, settings writes are traced.
#pragma once

#include <string>
#include <string_view>

#include "platform/Services.h"
#include "platform/headless/Trace.h"

namespace platform::headless {

// The URL with the value of every "pass=" query field replaced by "***".
std::string maskPassword(std::string_view url);

class RecordingHttp final : public Http {
 public:
  RecordingHttp(Http* inner, Trace& trace) : inner_(inner), trace_(trace) {}
  HttpResponse get(const HttpRequest& request) override;

 private:
  Http* inner_;
  Trace& trace_;
};

class SwitchableConnectivity final : public Connectivity {
 public:
  explicit SwitchableConnectivity(Connectivity* inner) : inner_(inner) {}
  // On: the machine's own answer (online when there is no connectivity service). Off: offline.
  bool isOnline() override { return on_ && (!inner_ || inner_->isOnline()); }
  void setOn(bool on) { on_ = on; }

 private:
  Connectivity* inner_;
  bool on_ = true;
};

// Traces every settings write (the protected credential under "pass" masked) and passes it on.
class RecordingObserver final : public Observer {
 public:
  RecordingObserver(Observer* inner, Trace& trace) : inner_(inner), trace_(trace) {}
  void settingWritten(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& value) override;

 private:
  Observer* inner_;
  Trace& trace_;
};

}  // namespace platform::headless
