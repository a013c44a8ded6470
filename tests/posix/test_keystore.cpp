// The per-user key store: a private random key file, created on first use, and sealed values that
// only that key opens.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "TestSupport.h"
#include "platform/posix/PosixKeyStore.h"

namespace {

using platform::Bytes;
using platform::posix::PosixKeyStore;
using test_support::TempFolder;

// These are the sixteen characters 0 to F written twice, 32 bytes in all. This lets the test
// search the sealed value for that text.
const Bytes kCredential = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A',
                           'B', 'C', 'D', 'E', 'F', '0', '1', '2', '3', '4', '5',
                           '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

// Masking with 07777 keeps only the permission and special bits and drops the file type. If stat
// fails, the test fails and 0 is returned from the zeroed struct.
mode_t modeOf(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Makes the key file belong to someone else: another owner when we may change owners (root),
// else no read permission.
void handToAnotherUser(const std::filesystem::path& file) {
  // If the owner cannot be changed, mode 0 takes away every permission instead. Because the helper
  // returns void, the ASSERT ends only this function.
  if (chown(file.c_str(), 65534, 65534) != 0) {
    ASSERT_EQ(chmod(file.c_str(), 0), 0);
  }
}

// Each test gets a fresh temporary folder. The key path lies two folders deep and none of them
// exists yet, so the store must create them.
class KeyStore : public ::testing::Test {
 protected:
  TempFolder temp;
  std::filesystem::path keyFile = temp / "config" / "qlm" / "credential.key";
  PosixKeyStore store{keyFile};
};

// Opening before any key exists fails and creates nothing. The first protect then writes a 32-byte
// key with mode 0600 inside a 0700 folder that holds no other file, and the sealed value opens
// again.
TEST_F(KeyStore, FirstProtectCreatesAPrivateKeyFile) {
  EXPECT_FALSE(store.unprotect(Bytes(100, 1)).has_value());
  EXPECT_FALSE(std::filesystem::exists(keyFile));  // opening never creates a key

  const auto sealed = store.protect(kCredential);
  ASSERT_TRUE(sealed.has_value());
  EXPECT_EQ(std::filesystem::file_size(keyFile), 32u);
  EXPECT_EQ(modeOf(keyFile), 0600u);
  EXPECT_EQ(modeOf(keyFile.parent_path()), 0700u);
  EXPECT_EQ(test_support::listFolder(keyFile.parent_path()),
            std::vector<std::string>{"credential.key"});
  EXPECT_EQ(store.unprotect(*sealed), kCredential);
}

// Sealing the same input twice gives different bytes, and neither contains the plain text. A new
// store on the same path opens the first value and leaves the key bytes unchanged, so an existing
// key is read, not regenerated.
TEST_F(KeyStore, SealedValuesDifferAndHideTheText) {
  const auto first = store.protect(kCredential);
  const auto second = store.protect(kCredential);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);  // a fresh nonce each time
  const std::string sealedText(first->begin(), first->end());
  EXPECT_EQ(sealedText.find("0123456789ABCDEF"), std::string::npos);
  const std::string key = test_support::readBytes(keyFile);
  EXPECT_EQ(store.unprotect(*second), kCredential);
  PosixKeyStore again(keyFile);  // a later run uses the same key
  EXPECT_EQ(again.unprotect(*first), kCredential);
  EXPECT_EQ(test_support::readBytes(keyFile), key);
}

TEST_F(KeyStore, DamagedValuesDoNotOpen) {
  const auto sealed = store.protect(kCredential);
  ASSERT_TRUE(sealed);
  // A single bit is flipped at the first byte, on either side of offset 24, at offset 40 and at
  // the last byte, and every variant must be refused.
  for (size_t at : {size_t{0}, size_t{23}, size_t{24}, size_t{40}, sealed->size() - 1}) {
    Bytes damaged = *sealed;
    damaged[at] ^= 0x01;
    EXPECT_FALSE(store.unprotect(damaged).has_value()) << "byte " << at;
  }
  // Cutting off the last byte, an empty value and 39 bytes of zeros are refused as well.
  EXPECT_FALSE(store.unprotect(Bytes(sealed->begin(), sealed->end() - 1)).has_value());
  EXPECT_FALSE(store.unprotect(Bytes()).has_value());
  EXPECT_FALSE(store.unprotect(Bytes(39, 0)).has_value());
}

// The second store lives in a different folder, so protect makes it a key of its own, and that key
// cannot open the first store's value.
TEST_F(KeyStore, AnotherKeyDoesNotOpen) {
  const auto sealed = store.protect(kCredential);
  ASSERT_TRUE(sealed);
  TempFolder otherMachine;
  PosixKeyStore other(otherMachine / "credential.key");
  ASSERT_TRUE(other.protect(kCredential));
  EXPECT_FALSE(other.unprotect(*sealed).has_value());
}

TEST_F(KeyStore, KeyFileOfAnotherUserIsNeitherUsedNorReplaced) {
  const auto sealed = store.protect(kCredential);
  ASSERT_TRUE(sealed);
  // The key bytes are saved before the handover, to prove that neither the failing open nor the
  // failing protect rewrote the file.
  const std::string key = test_support::readBytes(keyFile);
  handToAnotherUser(keyFile);
  EXPECT_FALSE(store.unprotect(*sealed).has_value());
  EXPECT_FALSE(store.protect(kCredential).has_value());
  EXPECT_EQ(test_support::readBytes(keyFile), key);
}

TEST_F(KeyStore, DamagedKeyFileIsNeitherUsedNorReplaced) {
  const auto sealed = store.protect(kCredential);
  ASSERT_TRUE(sealed);
  // A 5-byte file is not taken as a key. The failing protect must leave it as it is rather than
  // put a fresh key in its place.
  test_support::writeBytes(keyFile, "short");
  EXPECT_FALSE(store.unprotect(*sealed).has_value());
  EXPECT_FALSE(store.protect(kCredential).has_value());
  EXPECT_EQ(test_support::readBytes(keyFile), "short");
}

TEST_F(KeyStore, KeyFileThatIsALinkIsNotFollowed) {
  // The link points at a working key file from another store. That makes the link itself the only
  // reason the open can fail.
  TempFolder elsewhere;
  PosixKeyStore real(elsewhere / "real.key");
  const auto sealed = real.protect(kCredential);
  ASSERT_TRUE(sealed);
  std::filesystem::create_directories(keyFile.parent_path());
  std::filesystem::create_symlink(elsewhere / "real.key", keyFile);
  EXPECT_FALSE(store.unprotect(*sealed).has_value());
}

TEST(DefaultKeyFile, LiesInTheUsersConfigurationFolder) {
  const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = savedXdg ? savedXdg : "";
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";

  setenv("XDG_CONFIG_HOME", "/tmp/xdg-config", 1);
  EXPECT_EQ(platform::posix::defaultKeyFile(), "/tmp/xdg-config/qlm/credential.key");
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  EXPECT_EQ(platform::posix::defaultKeyFile(),
            std::filesystem::path(home) / ".config/qlm/credential.key");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(platform::posix::defaultKeyFile(),
            std::filesystem::path(home) / ".config/qlm/credential.key");

  if (savedXdg) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

}  // namespace
