// Upper-case hexadecimal text of bytes, and back.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cy {

std::string toHex(const unsigned char* data, std::size_t size);
// Nothing when the text has an odd length or a character that is not a hexadecimal digit.
std::optional<std::vector<unsigned char>> fromHex(std::string_view hex);

}  // namespace cy
