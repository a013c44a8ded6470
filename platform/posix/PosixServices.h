// Builds the Linux OS services and installs them as the process's services.
//
//   auto services = platform::posix::installServices({.ui = &desktopHooks});
//
// The returned set owns the services; they stay installed until it is destroyed.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/Services.h"
#include "platform/posix/PosixConnectivity.h"
#include "platform/posix/PosixHttp.h"
#include "platform/posix/PosixKeyStore.h"
#include "platform/posix/PosixTextCodec.h"

namespace platform::posix {

struct ServiceOptions {
  std::filesystem::path keyFile = defaultKeyFile();  // tests point it into a temporary folder
  UiHooks* ui = nullptr;                             // from the desktop (or a test's stand-in)
  Observer* observer = nullptr;
};

class ServiceSet {
 public:
  explicit ServiceSet(const ServiceOptions& options);
  ~ServiceSet();
  ServiceSet(const ServiceSet&) = delete;
  ServiceSet& operator=(const ServiceSet&) = delete;

  const Services& services() const { return services_; }

 private:
  PosixHttp http_;
  PosixConnectivity connectivity_;
  PosixTextCodec codec_;
  PosixKeyStore keyStore_;
  Services services_;
};

std::unique_ptr<ServiceSet> installServices(const ServiceOptions& options = {});

}  // namespace platform::posix
