/*
 * Reads and writes the remembered credential as one whole value under "User"/"pass". Loading
 * accepts either a plain 32-hex-digit value or a prefixed hex form of bytes protected by the
 * platform key store. Saving writes only the prefixed form, or empty text when there is no key
 * store or protection fails.
 */
#include "client/core/CredentialStore.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "common/Hex.h"
#include "common/ini.h"
#include "platform/Services.h"

namespace client {
namespace {

// The protected form is this prefix and the sealed bytes in hexadecimal; the colon keeps it from
// ever being 32 hexadecimal digits.
constexpr std::string_view kSealedPrefix = "sealed1:";
constexpr std::string_view kSection = "User";
constexpr std::string_view kKey = "pass";

bool isPlainCredential(std::string_view value) {
  return value.size() == 32 && std::all_of(value.begin(), value.end(), [](char c) {
           return std::isxdigit(static_cast<unsigned char>(c)) != 0;
         });
}

std::optional<std::string> unseal(std::string_view stored) {
  platform::KeyStore* keys = platform::services().keyStore;
  // Without a key store, or without the prefix, the value cannot be opened and loads as empty.
  if (keys == nullptr || !stored.starts_with(kSealedPrefix)) return std::nullopt;
  const auto sealed = cy::fromHex(stored.substr(kSealedPrefix.size()));
  if (!sealed) return std::nullopt;
  const auto plain = keys->unprotect(*sealed);
  if (!plain) return std::nullopt;
  return std::string(plain->begin(), plain->end());
}

std::optional<std::string> seal(const std::string& credential) {
  platform::KeyStore* keys = platform::services().keyStore;
  if (keys == nullptr) return std::nullopt;
  const auto sealed = keys->protect(platform::Bytes(credential.begin(), credential.end()));
  if (!sealed) return std::nullopt;
  return std::string(kSealedPrefix) + cy::toHex(sealed->data(), sealed->size());
}

}  // namespace

std::string loadStoredCredential(const std::string& configPath) {
  const std::string stored = cy::iniRead(configPath, kSection, kKey, cy::IniValue::Whole);
  if (stored.empty()) return {};
  // Checked before unsealing: a 32-digit hex value cannot carry the prefix, so the two forms never
  // overlap.
  if (isPlainCredential(stored)) return stored;
  return unseal(stored).value_or(std::string());
}

void saveStoredCredential(const std::string& configPath, const std::string& credential) {
  // A failed seal falls back to empty text, so a credential that cannot be protected is simply
  // forgotten.
  const std::string stored = credential.empty() ? std::string() : seal(credential).value_or("");
  cy::iniWrite(configPath, kSection, kKey, stored, cy::IniValue::Whole);
}

}  // namespace client
