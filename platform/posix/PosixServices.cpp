#include "platform/posix/PosixServices.h"

namespace platform::posix {

ServiceSet::ServiceSet(const ServiceOptions& options) : keyStore_(options.keyFile) {
  services_.http = &http_;
  services_.connectivity = &connectivity_;
  services_.codec = &codec_;
  services_.keyStore = &keyStore_;
  services_.ui = options.ui;
  services_.observer = options.observer;
}

// Leaves no dangling services behind when the set was the installed one.
ServiceSet::~ServiceSet() {
  if (platform::services().codec == &codec_) platform::install({});
}

std::unique_ptr<ServiceSet> installServices(const ServiceOptions& options) {
  auto set = std::make_unique<ServiceSet>(options);
  platform::install(set->services());
  return set;
}

}  // namespace platform::posix
