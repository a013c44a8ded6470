// The trace's JSON lines and the masking of secrets in them.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/headless/RecordingServices.h"
#include "platform/headless/Trace.h"
#include "platform/headless/VirtualLoop.h"

namespace {

using platform::headless::jsonQuote;
using platform::headless::maskPassword;

TEST(Trace, QuotesTextAsJson) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\" \\ there", "\"say \\\"hi\\\" \\\\ there\""},
      {"line\r\nbreak\ttab", "\"line\\r\\nbreak\\ttab\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"中文", "\"中文\""},
      {"bad \xC3 byte \xFF", "\"bad \xEF\xBF\xBD byte \xEF\xBF\xBD\""},
      {"overlong \xC0\xAF", "\"overlong \xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const auto& [text, json] : cases) EXPECT_EQ(jsonQuote(text), json) << json;
}

// Every line starts with "t", the loop's virtual time in milliseconds, then "event", then the
// fields in the order they were added. The first event is stamped 0 and, after pause(1500), the
// second is stamped 1500.
TEST(Trace, WritesOneObjectPerLineWithTheVirtualTime) {
  platform::headless::VirtualLoop loop;
  std::ostringstream out;
  platform::headless::Trace trace(&out, loop);
  trace.event("first").add("text", "a").add("number", -3).add("flag", true);
  loop.pause(platform::Milliseconds(1500));
  {
    // The event is kept in a named variable inside a block, and the expected output holds its full
    // line once the block has closed. 1 << 40 = 1099511627776 checks that a 64-bit count is
    // printed in full.
    auto line = trace.event("second");
    line.add("count", std::int64_t{1} << 40);
  }
  EXPECT_EQ(out.str(),
            "{\"t\":0,\"event\":\"first\",\"text\":\"a\",\"number\":-3,\"flag\":true}\n"
            "{\"t\":1500,\"event\":\"second\",\"count\":1099511627776}\n");
}

// This is a round trip through parseTraceLine. Every value comes back as text: the number as
// "-42", the boolean as "false" and the time as "0". Strings come back byte for byte, including
// the empty string and the embedded NUL.
TEST(Trace, ALineReadsBackAsTheFieldsWritten) {
  platform::headless::VirtualLoop loop;
  std::ostringstream out;
  platform::headless::Trace trace(&out, loop);
  const std::string texts[] = {"plain",  "quote \" and \\",        "line\r\nbreak\t",
                               "中文 😀", std::string("nul\0x", 5), ""};
  for (const std::string& text : texts) {
    // The buffer is emptied so that each pass parses only the line its own event wrote.
    out.str("");
    trace.event("e").add("text", text).add("n", -42).add("yes", false);
    std::string line = out.str();
    line.pop_back();  // the line break
    const auto fields = platform::headless::parseTraceLine(line);
    ASSERT_TRUE(fields) << line;
    EXPECT_EQ(*fields,
              (std::map<std::string, std::string>{
                  {"t", "0"}, {"event", "e"}, {"text", text}, {"n", "-42"}, {"yes", "false"}}))
        << line;
  }
}

TEST(Trace, ReadsJsonStringsAndRejectsMalformedOnes) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {R"("a\u4e2d\ud83d\ude00\/b")", "a中😀/b"},
      {R"("tab\tend" trailing)", "tab\tend"},
      {R"("unterminated)", std::nullopt},
      {R"("bad \q escape")", std::nullopt},
      {R"("\u12")", std::nullopt},
      {R"("\ud83d alone")", std::nullopt},
      {R"(no quote)", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    std::size_t at = 0;
    EXPECT_EQ(platform::headless::readJsonString(text, at), expected) << text;
  }
  // parseTraceLine accepts only a single flat object that spans the whole line. It rejects an
  // empty line, an unclosed brace, a missing value, a missing colon, a trailing comma, text after
  // the object and an array, while "{}" gives an empty map.
  const char* malformed[] = {"", "{", "{\"a\":}", "{\"a\" 1}", "{\"a\":1,}", "{\"a\":1} x", "[1]"};
  for (const char* line : malformed) EXPECT_FALSE(platform::headless::parseTraceLine(line)) << line;
  EXPECT_EQ(platform::headless::parseTraceLine("{}"), (std::map<std::string, std::string>{}));
}

// Only the value of a query parameter named exactly pass becomes ***, and every such parameter is
// masked. An empty value stays empty, newpass is left alone, the #fragment after a masked value is
// kept, and pass= inside the path is not touched.
TEST(Trace, MasksTheValueOfPassInAddresses) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://h/a.asp?uid=1&pass=ABC&v=2", "http://h/a.asp?uid=1&pass=***&v=2"},
      {"http://h/a.asp?pass=ABC", "http://h/a.asp?pass=***"},
      {"http://h/a.asp?uid=1&pass=&v=2", "http://h/a.asp?uid=1&pass=&v=2"},
      {"http://h/a.asp?newpass=ABC&pass=D#top", "http://h/a.asp?newpass=ABC&pass=***#top"},
      {"http://h/a.asp?pass=A&x=1&pass=B", "http://h/a.asp?pass=***&x=1&pass=***"},
      {"http://h/pass=/x", "http://h/pass=/x"},
  };
  for (const auto& [url, masked] : cases) EXPECT_EQ(maskPassword(url), masked) << url;
}

}  // namespace
