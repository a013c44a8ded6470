// Text helpers of the demo site: GBK at the edges, MD5 text, escaping for HTML and JSON, and the
// "name=value | name=value" lists that the site's data files and admin requests are written in.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace site {

// A data file or admin request that cannot be read; the message names the place and the fault.
class SiteDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// UTF-8 to GBK. A character that GBK cannot hold becomes "?" so that a page is always served.
std::string utf8ToGbk(std::string_view utf8);

// GBK to UTF-8; false when the bytes are not GBK.
bool gbkToUtf8(std::string_view gbk, std::string& utf8);

bool isValidUtf8(std::string_view bytes);

// Text that arrived from outside as UTF-8: kept when it is UTF-8, read as GBK when it is GBK (what
// a client on a Chinese system sends), otherwise every byte that is not ASCII becomes U+FFFD.
std::string asUtf8(std::string_view bytes);

// MD5 of the bytes as 32 upper-case hexadecimal digits.
std::string md5Hex(std::string_view bytes);

// The MD5 text the client sends for a text: the digest of its GBK bytes.
std::string md5OfGbk(std::string_view utf8);

std::string htmlEscape(std::string_view text);
std::string jsonEscape(std::string_view utf8);

std::string trim(std::string_view text);
std::string asciiLower(std::string_view text);

// "a=1 | b=two words" -> {{"a","1"},{"b","two words"}}; names and values are trimmed. Throws
// SiteDataError for an item without "=" or with an empty name.
using FieldList = std::vector<std::pair<std::string, std::string>>;
FieldList parseFieldList(std::string_view text);

// Calls `handle` with each line of a UTF-8 data file that is neither blank nor a comment ("#"
// first). A SiteDataError thrown by `handle` comes back with "FILE:LINE: " before its message.
void forEachDataLine(const std::filesystem::path& file,
                     const std::function<void(std::string_view line)>& handle);

// Amounts of money are kept in cents: "88.5" -> 8850. False for anything but a plain decimal
// number with at most two decimals.
bool parseCents(std::string_view text, long long& cents);
std::string formatCents(long long cents);  // 8850 -> "88.50"

// A whole number without sign, for counts and ids.
bool parseCount(std::string_view text, long long& value);

}  // namespace site
