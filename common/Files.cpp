/*
 * readWholeFile returns a file's bytes or nothing. replaceFile writes the bytes to a temporary
 * sibling named by temporaryBeside, copies the target's permissions to it and renames it over the
 * target. Any failure removes the temporary file.
 */
#include "common/Files.h"

#include <atomic>
#include <fstream>
#include <random>

namespace cy {
namespace {

// A name beside the target that no other writer picks: random per process, counted per call.
std::filesystem::path temporaryBeside(const std::filesystem::path& target) {
  // The token is made once per process from two draws: the first is shifted into the upper half
  // and the second is OR-ed in below it.
  static const unsigned long long processToken = [] {
    std::random_device device;
    return (static_cast<unsigned long long>(device()) << 32) | device();
  }();
  static std::atomic<unsigned long long> counter{0};
  std::filesystem::path temp = target;
  // For "config.ini" this gives "config.ini.tmp<token>-0", then "-1" on the next call, and so on.
  temp += ".tmp" + std::to_string(processToken) + "-" + std::to_string(counter++);
  return temp;
}

bool writeNewFile(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // close flushes the stream, so a failed flush shows up in fail() here.
  return !out.fail();
}

}  // namespace

std::optional<std::string> readWholeFile(const std::filesystem::path& file) {
  std::error_code ec;
  // A directory, a missing file or a status error all give nothing.
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool replaceFile(const std::filesystem::path& target, std::string_view bytes) {
  const std::filesystem::path temp = temporaryBeside(target);
  std::error_code ec;
  bool ok = writeNewFile(temp, bytes);
  if (ok && std::filesystem::exists(target, ec)) {
    // A failure to copy the permissions is ignored; the rename still goes ahead.
    std::filesystem::permissions(temp, std::filesystem::status(target, ec).permissions(), ec);
  }
  if (ok) {
    // The temporary file sits in the target's directory, so the rename happens on the same
    // filesystem.
    std::filesystem::rename(temp, target, ec);
    ok = !ec;
  }
  if (!ok) std::filesystem::remove(temp, ec);
  return ok;
}

}  // namespace cy
