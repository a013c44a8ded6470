// GBK (code page 936) at the edges of the programs, UTF-8 inside, through the installed codec.
#pragma once

#include <string>
#include <string_view>

namespace cy {

bool isAscii(std::string_view text);
// Both throw std::logic_error when no text codec is installed: a program installs its services
// before it does anything else.
std::string toGbk(std::string_view utf8);
std::string fromGbk(std::string_view gbk);

}  // namespace cy
