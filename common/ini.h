// Settings (profile) files: sections in square brackets, key=value lines, GBK on disk, UTF-8 in
// memory. Section and key names match ignoring letter case and surrounding blanks; values come
// back without surrounding blanks. Every call goes to the file; nothing is cached.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace cy {

// Standard values are read as at most 127 GBK bytes and written as at most 128 characters; the
// protected credential is read and written whole. Both are cut at their first NUL.
enum class IniValue { Standard, Whole };

// The value under section/key; empty text for a missing file, section or key.
std::string iniRead(const std::filesystem::path& file, std::string_view section,
                    std::string_view key, IniValue kind = IniValue::Standard);

// Stores the value: creates the file and the section when needed, replaces an existing key's
// value in place, appends a new key to its section, and keeps every other byte of the file. The
// file is replaced whole through a temporary file, so it is never left torn. A value is one line:
// it is cut at its first line break. True when the value was stored; the installed observer
// hears of each stored value.
bool iniWrite(const std::filesystem::path& file, std::string_view section, std::string_view key,
              std::string_view value, IniValue kind = IniValue::Standard);

// Where a program's settings file lies: the folder joined with the file name, with no doubled
// separator when the folder is a root ("/" gives "/config.ini").
std::string settingsFilePath(std::string_view folder, std::string_view name);

// The profile format over a file's bytes, as iniRead and iniWrite use it. Names and values here
// are GBK bytes. `profileValue` gives the trimmed value, nothing when the section or key is
// missing (the first of duplicate sections or keys counts); `profileWithValue` gives the bytes
// with the value stored.
std::optional<std::string_view> profileValue(std::string_view content, std::string_view section,
                                             std::string_view key);
std::string profileWithValue(std::string_view content, std::string_view section,
                             std::string_view key, std::string_view value);
// False for a name that would read back as another kind of line (a section, a comment, a key
// and its value, several lines); iniWrite refuses such names.
bool profileNameAllowed(std::string_view name);

}  // namespace cy
