// MD5 digests computed by OpenSSL, as an independent reference for the client's id key and
// credential.
#pragma once

#include <openssl/evp.h>

#include <cstdio>
#include <string>

namespace client_test {

inline std::string referenceMd5Hex(const std::string& bytes) {
  unsigned char digest[16];
  EVP_Digest(bytes.data(), bytes.size(), digest, nullptr, EVP_md5(), nullptr);
  std::string hex;
  char two[3];
  for (unsigned char b : digest) {
    std::snprintf(two, sizeof two, "%02X", b);
    hex += two;
  }
  return hex;
}

}  // namespace client_test
