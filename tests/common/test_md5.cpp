// MD5 against RFC 1321's test suite and OpenSSL, and the GBK bytes of the digested text.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>

#include "TestSupport.h"
#include "common/Hex.h"
#include "common/md5.h"

namespace {

// Reference digest from OpenSSL's one-shot EVP_Digest with MD5; size receives the digest length,
// and only that many bytes of out are turned into hex.
std::string opensslMd5Hex(const std::string& bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &size, EVP_md5(), nullptr);
  return cy::toHex(out, size);
}

// Uses the same cy::toHex as the OpenSSL helper, so the two hex strings share one format and can
// differ only if the digests differ.
std::string digestHex(const std::string& bytes) {
  const md5::Digest d = md5::digest(bytes.data(), bytes.size());
  return cy::toHex(d.data(), d.size());
}

// Each test gets its own InstalledServices member, built before the test body runs and destroyed
// after it.
class Md5 : public ::testing::Test {
 protected:
  test_support::InstalledServices services;
};

TEST_F(Md5, MatchesTheRfc1321TestSuiteInUpperCase) {
  const std::pair<std::string, std::string> suite[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const auto& [text, expected] : suite) {
    // Streaming the quoted text names the failing entry, and the empty input shows as "".
    EXPECT_EQ(md5::md5Hex(text), expected) << '"' << text << '"';
  }
}

TEST_F(Md5, MatchesOpensslForEveryPaddingShape) {
  // The fixed seed makes the lengths and bytes the same on every run, so a failure can be
  // reproduced.
  std::mt19937 rng(20240601);
  std::vector<size_t> lengths;
  // MD5 pads to 64-byte blocks and needs 8 bytes at the end for the length, so lengths 55 and 56
  // fall on either side of the point where an extra block is needed; 0..300 passes that point in
  // several blocks.
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  // 40 further lengths below 1 << 20, which is 1 MiB.
  for (int k = 0; k < 40; ++k) lengths.push_back(rng() % (1u << 20));
  for (size_t n : lengths) {
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    // ASSERT stops at the first mismatch, so the log shows the first failing length.
    ASSERT_EQ(digestHex(bytes), opensslMd5Hex(bytes)) << "length " << n;
  }
}

TEST_F(Md5, DigestsTheGbkBytesOfChineseText) {
  // The expected digests are OpenSSL's over literal GBK bytes, and the next check shows the text's
  // UTF-8 bytes give a different digest.
  EXPECT_EQ(md5::md5Hex("中文"), opensslMd5Hex("\xD6\xD0\xCE\xC4"));
  EXPECT_NE(md5::md5Hex("中文"), opensslMd5Hex("中文"));  // not the UTF-8 bytes
  EXPECT_EQ(md5::md5Hex("pass中文123"), opensslMd5Hex("pass\xD6\xD0\xCE\xC4"
                                                      "123"));
}

TEST_F(Md5, SameTextSameDigestInEveryCall) {
  // A different text is hashed between the two calls for "demo123", so no state from one call may
  // change the next.
  const std::string first = md5::md5Hex("demo123");
  EXPECT_EQ(md5::md5Hex("something else"), opensslMd5Hex("something else"));
  EXPECT_EQ(md5::md5Hex("demo123"), first);
  EXPECT_EQ(first, opensslMd5Hex("demo123"));
}

}  // namespace
