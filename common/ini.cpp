/*
 * Reads and rewrites profile files held as GBK bytes. splitLines indexes the content into lines;
 * Profile finds the first matching section and key over that index; profileValue and
 * profileWithValue work on bytes alone. iniRead and iniWrite add file access and the UTF-8/GBK
 * conversion. iniWrite builds the whole new content in memory, hands it to replaceFile, then tells
 * the installed observer. Profile keeps views into the content it was built on, so that content
 * must outlive it.
 */
#include "common/ini.h"

#include <vector>

#include "common/Files.h"
#include "common/Gbk.h"
#include "platform/Services.h"

namespace cy {
namespace {

constexpr size_t kReadLimitBytes = 127;
constexpr size_t kWriteLimitCharacters = 128;
// Content that starts with this mark has it skipped by splitLines, and insertLines treats it as a
// line start.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kDefaultLineEnd = "\r\n";

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Only ASCII letters fold, so every other byte, including GBK double-byte names, must match
// exactly.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b) {
  a = trim(a);
  b = trim(b);
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (lower(a[k]) != lower(b[k])) return false;
  }
  return true;
}

// With no NUL, find gives npos and substr keeps the whole text.
std::string_view cutAtNul(std::string_view s) {
  return s.substr(0, s.find('\0'));
}

// One line of the file: its text [begin, end) and the start of the next line, after the CR LF,
// CR or LF that ends it.
struct Line {
  size_t begin;
  size_t end;
  size_t next;
};

// CR LF, a lone CR and a lone LF each end one line: "a\r\nb\rc\n" gives lines starting at 0, 3 and
// 5, with next at 3, 5 and 7. A last line without an end has next == end == size; empty content
// gives no lines.
std::vector<Line> splitLines(std::string_view content) {
  std::vector<Line> lines;
  size_t pos = content.starts_with(kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0;
  while (pos < content.size()) {
    const size_t end = std::min(content.find_first_of("\r\n", pos), content.size());
    size_t next = end;
    if (next < content.size()) next += content.compare(next, 2, "\r\n") == 0 ? 2 : 1;
    lines.push_back({pos, end, next});
    pos = next;
  }
  return lines;
}

// The name of a "[name]" line.
std::optional<std::string_view> sectionName(std::string_view line) {
  line = trim(line);
  if (!line.starts_with('[')) return std::nullopt;
  const size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return line.substr(1, close - 1);
}

// Where the key of a "key=value" line ends; comment lines (";") have no key.
std::optional<size_t> equalsSign(std::string_view line) {
  if (trim(line).starts_with(';')) return std::nullopt;
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return eq;
}

// The lines of the first section with the given name: its header and, after it, up to the next
// section header.
struct SectionSpan {
  size_t header;
  size_t end;
};

class Profile {
 public:
  explicit Profile(std::string_view content) : content_(content), lines_(splitLines(content)) {}

  std::string_view text(size_t index) const {
    const Line& l = lines_[index];
    return content_.substr(l.begin, l.end - l.begin);
  }
  const Line& line(size_t index) const { return lines_[index]; }

  // The span stops at the next header of any name, so the keys of a later duplicate section are
  // never seen.
  std::optional<SectionSpan> findSection(std::string_view name) const {
    for (size_t k = 0; k < lines_.size(); ++k) {
      const auto found = sectionName(text(k));
      if (!found || !sameName(*found, name)) continue;
      size_t end = k + 1;
      while (end < lines_.size() && !sectionName(text(end))) ++end;
      return SectionSpan{k, end};
    }
    return std::nullopt;
  }

  std::optional<size_t> findKey(const SectionSpan& section, std::string_view key) const {
    for (size_t k = section.header + 1; k < section.end; ++k) {
      const auto eq = equalsSign(text(k));
      if (eq && sameName(text(k).substr(0, *eq), key)) return k;
    }
    return std::nullopt;
  }

  // The last line of the section that holds a key, or its header.
  size_t lastKeyLine(const SectionSpan& section) const {
    size_t last = section.header;
    for (size_t k = section.header + 1; k < section.end; ++k) {
      if (equalsSign(text(k))) last = k;
    }
    return last;
  }

  // New lines end like the file's first line; CR LF in a file without line ends.
  std::string_view lineEnd() const {
    for (const Line& l : lines_) {
      if (l.next > l.end) return content_.substr(l.end, l.next - l.end);
    }
    return kDefaultLineEnd;
  }

 private:
  std::string_view content_;
  std::vector<Line> lines_;
};

// The content with `addition` inserted at `at`, a line end put before it when the content up to
// there does not end a line.
std::string insertLines(std::string_view content, size_t at, std::string_view lineEnd,
                        std::string_view addition) {
  std::string out(content.substr(0, at));
  const bool endsLine =
      out.empty() || out.back() == '\n' || out.back() == '\r' || out == kUtf8ByteOrderMark;
  if (!endsLine) out += lineEnd;
  out += addition;
  out += content.substr(at);
  return out;
}

// Every byte that is not of the form 10xxxxxx starts a character; the cut falls before the
// (limit+1)th start. With limit 2, "aéb" becomes "aé", and the two-byte é is never split.
std::string_view limitCharacters(std::string_view utf8, size_t limit) {
  size_t characters = 0;
  for (size_t k = 0; k < utf8.size(); ++k) {
    const bool starts = (static_cast<unsigned char>(utf8[k]) & 0xC0) != 0x80;
    if (starts && characters++ == limit) return utf8.substr(0, k);
  }
  return utf8;
}

std::string_view storableValue(std::string_view value, IniValue kind) {
  value = cutAtNul(value);
  value = value.substr(0, value.find_first_of("\r\n"));
  return kind == IniValue::Standard ? limitCharacters(value, kWriteLimitCharacters) : value;
}

}  // namespace

// The view is built with length 6 so that the NUL is part of the set; the literal alone would stop
// before it.
bool profileNameAllowed(std::string_view name) {
  return name.find_first_of(std::string_view("\r\n\0=[]", 6)) == std::string_view::npos &&
         !trim(name).starts_with(';');
}

std::optional<std::string_view> profileValue(std::string_view content, std::string_view section,
                                             std::string_view key) {
  const Profile profile(content);
  const auto span = profile.findSection(section);
  if (!span) return std::nullopt;
  const auto at = profile.findKey(*span, key);
  if (!at) return std::nullopt;
  const std::string_view line = profile.text(*at);
  // Dereferencing is sound here, because findKey only returns lines that have an '='.
  return trim(line.substr(*equalsSign(line) + 1));
}

std::string profileWithValue(std::string_view content, std::string_view section,
                             std::string_view key, std::string_view value) {
  const Profile profile(content);
  const std::string_view lineEnd = profile.lineEnd();
  // The key is trimmed but the value is written as given; reading trims it.
  std::string entry(trim(key));
  entry.append("=").append(value).append(lineEnd);
  const auto span = profile.findSection(section);
  if (!span) {
    std::string header("[");
    header.append(trim(section)).append("]").append(lineEnd);
    // A missing section is appended at the end of the file together with its key.
    return insertLines(content, content.size(), lineEnd, header + entry);
  }
  if (const auto at = profile.findKey(*span, key)) {
    const Line& l = profile.line(*at);
    // Only the bytes from after '=' to the line end change, so the key's spelling and the line end
    // are kept: "Name = x\r\n" with value "y" becomes "Name =y\r\n".
    const size_t valueStart = l.begin + *equalsSign(profile.text(*at)) + 1;
    return std::string(content.substr(0, valueStart)) + std::string(value) +
           std::string(content.substr(l.end));
  }
  // In a section with no keys, lastKeyLine gives the header, so the entry goes right after it.
  const Line& after = profile.line(profile.lastKeyLine(*span));
  return insertLines(content, after.next, lineEnd, entry);
}

std::string iniRead(const std::filesystem::path& file, std::string_view section,
                    std::string_view key, IniValue kind) {
  const std::optional<std::string> content = readWholeFile(file);
  if (!content) return {};
  // Matching works on the file's GBK bytes, so the names are converted first.
  const auto stored = profileValue(*content, toGbk(section), toGbk(key));
  if (!stored) return {};
  std::string_view bytes = cutAtNul(*stored);
  // The limit counts GBK bytes before decoding.
  if (kind == IniValue::Standard) bytes = bytes.substr(0, kReadLimitBytes);
  return std::string(trim(fromGbk(bytes)));
}

bool iniWrite(const std::filesystem::path& file, std::string_view section, std::string_view key,
              std::string_view value, IniValue kind) {
  if (!profileNameAllowed(section) || !profileNameAllowed(key)) return false;
  std::error_code ec;
  const bool exists = std::filesystem::exists(file, ec);
  // A missing file starts from empty content, so the write creates it.
  const std::optional<std::string> content = exists ? readWholeFile(file) : std::string();
  if (!content) return false;  // a file we cannot read is never overwritten
  const std::string_view stored = storableValue(value, kind);
  const std::string updated = profileWithValue(*content, toGbk(section), toGbk(key), toGbk(stored));
  if (!replaceFile(file, updated)) return false;
  if (platform::Observer* observer = platform::services().observer) {
    // The observer gets the UTF-8 names and the value as stored, after the cuts made by
    // storableValue.
    observer->settingWritten(file.string(), std::string(section), std::string(key),
                             std::string(stored));
  }
  return true;
}

std::string settingsFilePath(std::string_view folder, std::string_view name) {
  // Only '/' counts as a separator: "cfg" and "a.ini" give "cfg/a.ini".
  const bool endsInSeparator = folder.ends_with('/');
  return std::string(folder) + (endsInSeparator ? "" : "/") + std::string(name);
}

}  // namespace cy
