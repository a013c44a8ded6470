// The MD5 digest (RFC 1321), our own implementation.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace md5 {

using Digest = std::array<unsigned char, 16>;

Digest digest(const void* data, std::size_t size);

// The digest of the text's GBK bytes as 32 upper-case hexadecimal digits.
std::string md5Hex(std::string_view text);

}  // namespace md5
