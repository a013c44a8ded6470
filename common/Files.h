// Whole-file reads and torn-free replacement of a file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace cy {

// The file's bytes; nothing when it is missing or cannot be read.
std::optional<std::string> readWholeFile(const std::filesystem::path& file);

// Writes the bytes to a new file beside the target and renames it over the target, so that the
// target holds either its old or its new contents, never a mix. An existing target's permissions
// carry over. False when anything fails; the target is then unchanged.
bool replaceFile(const std::filesystem::path& target, std::string_view bytes);

}  // namespace cy
