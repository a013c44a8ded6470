/*
 * Keeps one process-wide copy of the services; each install call overwrites it.
 */
#include "platform/Services.h"

namespace platform {
namespace {
Services installed;
}

void install(const Services& services) {
  installed = services;
}
const Services& services() {
  return installed;
}

}  // namespace platform
