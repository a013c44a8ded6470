#include "platform/posix/PosixKeyStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace platform::posix {
namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes the key from memory when it goes out of scope.
struct KeyHolder {
  Key key{};
  ~KeyHolder() { sodium_memzero(key.data(), key.size()); }
};

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Runs read() or write() until all `size` bytes have moved; false on an error or an early end.
template <typename Data, typename Io>
bool transferAll(int fd, Data* data, size_t size, Io io) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = io(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads the key file. Only a regular file of the current user holding exactly one key counts:
// a key file of another user or a damaged one opens nothing (and is never replaced).
bool loadKey(const std::filesystem::path& file, Key& key) {
  FileDescriptor fd(open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return false;
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
      st.st_size != static_cast<off_t>(key.size())) {
    return false;
  }
  return transferAll(fd.get(), key.data(), key.size(), ::read);
}

// Creates the folders down to the key file's folder, private to the user where we create them.
bool makeFolders(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Writes a fresh random key to a private temporary file and publishes it under the key file's
// name with link(), which fails rather than replace a key another process published first.
bool createKey(const std::filesystem::path& file) {
  if (!makeFolders(file.parent_path())) return false;
  std::string pattern = file.string() + ".XXXXXX";
  FileDescriptor fd(mkstemp(pattern.data()));  // mode 0600
  if (fd.get() < 0) return false;
  KeyHolder fresh;
  randombytes_buf(fresh.key.data(), fresh.key.size());
  const bool written = transferAll(fd.get(), fresh.key.data(), fresh.key.size(), ::write) &&
                       fchmod(fd.get(), 0600) == 0 && fsync(fd.get()) == 0;
  const bool published = written && (link(pattern.c_str(), file.c_str()) == 0 || errno == EEXIST);
  unlink(pattern.c_str());
  return published;
}

}  // namespace

std::filesystem::path defaultKeyFile() {
  std::filesystem::path base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
      const passwd* pw = getpwuid(getuid());
      home = pw != nullptr ? pw->pw_dir : "/";
    }
    base = std::filesystem::path(home) / ".config";
  }
  return base / "qlm" / "credential.key";
}

PosixKeyStore::PosixKeyStore(std::filesystem::path keyFile) : keyFile_(std::move(keyFile)) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

std::optional<Bytes> PosixKeyStore::protect(const Bytes& plain) {
  KeyHolder k;
  if (!loadKey(keyFile_, k.key) && !(createKey(keyFile_) && loadKey(keyFile_, k.key))) {
    return std::nullopt;
  }
  Bytes sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
  unsigned char* nonce = sealed.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, plain.data(), plain.size(), nonce,
                        k.key.data());
  return sealed;
}

std::optional<Bytes> PosixKeyStore::unprotect(const Bytes& sealed) {
  constexpr size_t overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  KeyHolder k;
  if (sealed.size() < overhead || !loadKey(keyFile_, k.key)) return std::nullopt;
  Bytes plain(sealed.size() - overhead);
  const unsigned char* nonce = sealed.data();
  if (crypto_secretbox_open_easy(plain.data(), nonce + crypto_secretbox_NONCEBYTES,
                                 sealed.size() - crypto_secretbox_NONCEBYTES, nonce,
                                 k.key.data()) != 0) {
    return std::nullopt;
  }
  return plain;
}

}  // namespace platform::posix
