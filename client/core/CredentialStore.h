// The remembered credential under "User"/"pass" of the settings file, kept protected by the
// user's key store so that only the same user on the same machine can read it back.
#pragma once

#include <string>

namespace client {

// The credential, unprotected; empty when none is stored or it cannot be opened (another user,
// another machine, a damaged value). A plain 32-hex-digit value of an older client comes back
// unchanged.
std::string loadStoredCredential(const std::string& configPath);

// Stores the credential protected; empty text is stored as empty text (logout). When it cannot
// be protected, empty text is stored: the credential is never written in the clear.
void saveStoredCredential(const std::string& configPath, const std::string& credential);

}  // namespace client
