// The per-user key store on Linux: an authenticated secret box (libsodium) under a random key
// kept in the user's configuration folder, readable by the user alone (mode 0600), created the
// first time something is protected.
#pragma once

#include <filesystem>

#include "platform/Services.h"

namespace platform::posix {

// $XDG_CONFIG_HOME/qlm/credential.key, or ~/.config/qlm/credential.key.
std::filesystem::path defaultKeyFile();

class PosixKeyStore final : public KeyStore {
 public:
  explicit PosixKeyStore(std::filesystem::path keyFile);

  std::optional<Bytes> protect(const Bytes& plain) override;
  std::optional<Bytes> unprotect(const Bytes& sealed) override;

  const std::filesystem::path& keyFile() const { return keyFile_; }

 private:
  std::filesystem::path keyFile_;
};

}  // namespace platform::posix
