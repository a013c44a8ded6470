// The remembered credential in the settings file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "client/core/CredentialStore.h"
#include "common/ini.h"

namespace {

using client::loadStoredCredential;
using client::saveStoredCredential;

// Thirty-two upper-case hexadecimal digits, the shape the stored form must never take.
const std::string kCredential = "E1DB6F0379E148A24BE84916D1457BD0";

class Credential : public ::testing::Test {
 protected:
  // Reads with IniValue::Whole so that a stored value longer than the standard 127-byte read comes
  // back uncut.
  std::string storedPass() { return cy::iniRead(configPath, "User", "pass", cy::IniValue::Whole); }

  test_support::InstalledServices services;
  std::string configPath = (services.temp / "config.ini").string();
};

TEST_F(Credential, RoundTripThroughAProtectedForm) {
  saveStoredCredential(configPath, kCredential);
  const std::string stored = storedPass();
  // The stored form must not contain the credential anywhere, and its length and colon show it is
  // not a plain 32-digit value.
  EXPECT_NE(stored, kCredential);
  EXPECT_EQ(stored.find(kCredential), std::string::npos);
  EXPECT_NE(stored.size(), 32u);
  EXPECT_NE(stored.find(':'), std::string::npos);  // never 32 hexadecimal digits
  EXPECT_EQ(loadStoredCredential(configPath), kCredential);
}

TEST_F(Credential, KeepsTheRestOfTheFile) {
  // The keys already in the section stay, and the sealed pass line follows the last of them with
  // the file's own CRLF line ends.
  test_support::writeBytes(configPath, "[User]\r\nautologin=1\r\nuserid=demo\r\n");
  saveStoredCredential(configPath, kCredential);
  EXPECT_EQ(cy::iniRead(configPath, "User", "autologin"), "1");
  EXPECT_EQ(cy::iniRead(configPath, "User", "userid"), "demo");
  EXPECT_TRUE(test_support::readBytes(configPath)
                  .starts_with("[User]\r\nautologin=1\r\nuserid=demo\r\npass=sealed1:"));
}

TEST_F(Credential, PlainValueOfAnOlderClientIsReturnedUnchanged) {
  // Upper- and lower-case plain values written with iniWrite are handed back as they are.
  for (const std::string& plain : {kCredential, std::string("e14fcd72fc01736928c70c08a0328de5")}) {
    ASSERT_TRUE(cy::iniWrite(configPath, "User", "pass", plain));
    EXPECT_EQ(loadStoredCredential(configPath), plain);
  }
}

TEST_F(Credential, EmptyIsStoredAsEmpty) {
  saveStoredCredential(configPath, kCredential);
  // Saving empty text over a sealed value stores an empty value, not a sealed form of empty text.
  saveStoredCredential(configPath, "");
  EXPECT_EQ(storedPass(), "");
  EXPECT_EQ(loadStoredCredential(configPath), "");
  // A settings file that does not exist also loads as empty.
  EXPECT_EQ(loadStoredCredential((services.temp / "missing.ini").string()), "");
}

TEST_F(Credential, ValuesThatDoNotOpenGiveEmptyText) {
  saveStoredCredential(configPath, kCredential);
  const std::string stored = storedPass();
  std::string flipped = stored;
  // Changes the character five from the end to A, or to B if it already was A, so the value no
  // longer opens.
  flipped[stored.size() - 5] = flipped[stored.size() - 5] == 'A' ? 'B' : 'A';
  // Each case must load as empty: a flipped character, a cut, an extra digit, a non-hex body, an
  // empty body after the prefix, 31 plain digits and free text.
  const std::string damaged[] = {
      flipped,
      stored.substr(0, stored.size() - 2),
      stored + "0",
      "sealed1:zz",
      "sealed1:",
      "E10ADC3949BA59ABBE56E057F20F883",  // 31 digits
      "something else entirely",
  };
  for (const std::string& value : damaged) {
    // Written whole so that long values reach loadStoredCredential without being cut to 127 bytes.
    ASSERT_TRUE(cy::iniWrite(configPath, "User", "pass", value, cy::IniValue::Whole));
    EXPECT_EQ(loadStoredCredential(configPath), "") << value;
  }
}

TEST_F(Credential, KeyOfAnotherUserOrMachineGivesEmptyText) {
  saveStoredCredential(configPath, kCredential);
  ASSERT_TRUE(std::filesystem::exists(services.keyFile));
  // Another user: the key file is not ours (another owner as root, else unreadable).
  if (chown(services.keyFile.c_str(), 65534, 65534) != 0) {
    ASSERT_EQ(chmod(services.keyFile.c_str(), 0), 0);
  }
  EXPECT_EQ(loadStoredCredential(configPath), "");
  // The credential is then not written in the clear either.
  saveStoredCredential(configPath, kCredential);
  EXPECT_EQ(storedPass(), "");

  // Another machine: no key at all.
  std::filesystem::remove(services.keyFile);
  // With the key file gone, a save still stores a non-empty value, and removing the key again
  // leaves that value with no key to open it.
  saveStoredCredential(configPath, kCredential);
  ASSERT_NE(storedPass(), "");
  std::filesystem::remove(services.keyFile);
  EXPECT_EQ(loadStoredCredential(configPath), "");
}

}  // namespace
