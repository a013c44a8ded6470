// Percent-encoding for the backends: every byte that `keep` refuses goes out as %XX (upper case).
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string percentEncode(std::string_view text, bool (*keep)(unsigned char byte));

}  // namespace platform
