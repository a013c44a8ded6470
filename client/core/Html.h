// Text from the site written into the client's own pages goes through these, so that it shows as
// text and cannot add markup or script.
#pragma once

#include <string>
#include <string_view>

namespace client {

// The text with &, <, >, " and ' written as character references.
std::string escapeText(std::string_view text);

// A value for an attribute written without quotes: every character that could end the value or
// start markup (blanks, quotes, =, <, >, `, & and the other ASCII punctuation that addresses do not
// need) is written as a character reference; letters, digits, address punctuation and non-ASCII
// text stay as they are.
std::string escapeUnquotedAttribute(std::string_view value);

}  // namespace client
