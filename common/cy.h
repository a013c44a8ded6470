// The shared utility module of both programs: service replies and their bracketed fields, random
// codes, text files, and HTTP text requests and downloads. Text is UTF-8 in memory; GBK is used
// on the wire and on disk.
#pragma once

#include <string>
#include <string_view>

#include "platform/Services.h"

namespace cy {

// --- Service replies -------------------------------------------------------------------------

// The value between the first `open` marker and the `close` marker that follows it inside the
// segment up to the next `open` marker; empty when either marker is missing from the text.
std::string getTagValue(std::string_view text, std::string_view open, std::string_view close);

// True when "success:" or "error:" occurs anywhere in the reply.
bool isServerReply(std::string_view reply);

// --- Random codes ----------------------------------------------------------------------------

// The characters random codes are drawn from; only positions 1 to 39 are ever drawn.
inline constexpr std::string_view kCodeAlphabet = "234567898765432ABCDEFGHJKHMNPQRST2356789";

// An integer from low to high, both included. Mixes the time of day into the process-wide
// generator at every call, so draws differ even within one clock tick.
int randomInt(int low, int high);

// `length` characters drawn from positions 1 to 39 of the code alphabet; empty below 1.
std::string randomCode(int length);

// --- Text files ------------------------------------------------------------------------------

// The whole GBK text file as UTF-8. CR and CR LF end a line (a lone LF does not); lines come back
// joined by CR LF with none at the end. Pending window events run after each line. A missing or
// unreadable file gives the empty text.
std::string readTextFile(const std::string& path);

// --- HTTP ------------------------------------------------------------------------------------

// The reply body of a GET as text: only status 200 counts, the body is decoded from GBK, and
// any failure gives the empty text. A URL without "http" makes no request. Each call adds a fresh
// "sjs" cache-buster. The time-outs are those of the site's requests (10 s each); tests pass
// shorter ones.
std::string httpGetText(const std::string& url, const platform::HttpTimeouts& timeouts = {});

// Decodes bytes in the named character set; GBK (also called GB2312, CP936, 936) is the one the
// site speaks. Any other name gives the empty text.
std::string bytesToText(const platform::Bytes& bytes, std::string_view charset);

// The body of a GET, whatever its status; empty on failure, which a message box reports.
platform::Bytes downloadBytes(const std::string& url);

// Saves the body of a GET to `path`. The bytes go to a temporary file beside it that replaces the
// target only when the download completed, so a failed download leaves the target as it was.
void downloadToFile(const std::string& url, const std::string& path);

}  // namespace cy
