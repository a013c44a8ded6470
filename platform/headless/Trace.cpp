/*
 * Turns text into JSON string literals and reads flat JSON trace lines back into key-to-text maps.
 * Both directions check UTF-8 with utf8Length. Trace::Line builds one line in a string: the time
 * and event come first, add appends fields, and the destructor closes the object and writes it to
 * the stream. A moved-from Line holds a null trace, so only its last owner writes anything.
 */
#include "platform/headless/Trace.h"

#include <charconv>
#include <cstdio>

namespace platform::headless {

namespace {

// Length of the UTF-8 sequence that starts at text[i], or 0 when it is not a valid one.
std::size_t utf8Length(std::string_view text, std::size_t i) {
  // Bytes are read as unsigned so that comparisons against 0x80 and the masks below work where
  // char is signed.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  unsigned min = 0;
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid.
  if (i + length > text.size()) return 0;
  // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four.
  unsigned code = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // This rejects overlong forms (C0 80 decodes to 0, below the minimum 0x80), values past
  // U+10FFFF, and UTF-16 surrogate halves.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// Callers pass only scalar values up to 0x10FFFF, since unicodeEscape rejects lone surrogates, so
// four bytes always suffice.
void appendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Exactly four hex digits of either case; "12g4" fails because from_chars stops before all four
// are used.
std::optional<unsigned> hex4(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  unsigned code = 0;
  auto [end, error] = std::from_chars(text.data() + at, text.data() + at + 4, code, 16);
  if (error != std::errc() || end != text.data() + at + 4) return std::nullopt;
  return code;
}

// The code point of a \u escape whose four digits start at text[at]; a surrogate pair takes the
// following \u escape too. `at` is left on the last digit read.
std::optional<unsigned> unicodeEscape(std::string_view text, std::size_t& at) {
  const std::optional<unsigned> high = hex4(text, at);
  if (!high) return std::nullopt;
  // The caller's loop increment then steps past the escape.
  at += 3;
  if (*high < 0xD800 || *high > 0xDFFF) return high;
  if (*high > 0xDBFF || text.substr(at + 1, 2) != "\\u") return std::nullopt;
  const std::optional<unsigned> low = hex4(text, at + 3);
  if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
  // Skips the backslash, the u and the four low digits, ending on the last one.
  at += 6;
  return 0x10000 + ((*high - 0xD800) << 10) + (*low - 0xDC00);
}

}  // namespace

// Bytes other than a quote or a backslash are copied unchanged. `at` moves only on success.
std::optional<std::string> readJsonString(std::string_view text, std::size_t& at) {
  if (at >= text.size() || text[at] != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      at = i + 1;
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash as the last byte is malformed.
    if (++i >= text.size()) return std::nullopt;
    switch (text[i]) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case '"':
      case '\\':
      case '/':
        out += text[i];
        break;
      case 'u': {
        // i now points at the first hex digit; unicodeEscape leaves it on the last one.
        ++i;
        const std::optional<unsigned> code = unicodeEscape(text, i);
        if (!code) return std::nullopt;
        appendUtf8(out, *code);
        break;
      }
      default:
        return std::nullopt;
    }
  }
  // The text ended before a closing quote.
  return std::nullopt;
}

// Only spaces count as blanks between tokens. A key that appears twice keeps its later value.
std::optional<std::map<std::string, std::string>> parseTraceLine(std::string_view line) {
  std::map<std::string, std::string> fields;
  std::size_t at = line.find_first_not_of(' ');
  if (at == std::string_view::npos || line[at] != '{') return std::nullopt;
  ++at;
  const auto skipBlanks = [&] {
    while (at < line.size() && line[at] == ' ') ++at;
  };
  skipBlanks();
  // An object with no members yields an empty map.
  if (at < line.size() && line[at] == '}') return fields;
  for (;;) {
    skipBlanks();
    std::optional<std::string> key = readJsonString(line, at);
    skipBlanks();
    if (!key || at >= line.size() || line[at] != ':') return std::nullopt;
    ++at;
    skipBlanks();
    std::optional<std::string> value;
    if (at < line.size() && line[at] == '"') {
      value = readJsonString(line, at);
    } else {
      // A bare value (a number, true, false) runs to the next comma, brace or space; an empty one
      // such as "a":, is rejected.
      const std::size_t end = line.find_first_of(",} ", at);
      if (end == std::string_view::npos || end == at) return std::nullopt;
      value = std::string(line.substr(at, end - at));
      at = end;
    }
    if (!value) return std::nullopt;
    fields[*key] = *value;
    skipBlanks();
    if (at >= line.size()) return std::nullopt;
    if (line[at] == '}') break;
    if (line[at] != ',') return std::nullopt;
    ++at;
  }
  // Steps past the closing brace; only spaces may follow it.
  ++at;
  skipBlanks();
  if (at != line.size()) return std::nullopt;
  return fields;
}

// Empty text counts as valid.
bool isValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8Length(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string jsonQuote(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t length = utf8Length(text, i);
    // Each bad byte becomes one replacement character, and scanning resumes at the next byte, so
    // two stray bytes give two characters.
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      // A valid multibyte sequence is copied whole.
      out.append(text.substr(i, length));
    }
    i += length;
  }
  out += '"';
  return out;
}

// With a null trace the text stays empty and the line writes nothing. Trace::event passes null
// when it has no stream.
Trace::Line::Line(Trace* trace, std::string_view event) : trace_(trace) {
  if (!trace_) return;
  text_ =
      "{\"t\":" + std::to_string(trace_->clock_.now().count()) + ",\"event\":" + jsonQuote(event);
}

// Nulling the source means the moved-from line skips writing in its destructor, so the line
// appears once.
Trace::Line::Line(Line&& other) noexcept : trace_(other.trace_), text_(std::move(other.text_)) {
  other.trace_ = nullptr;
}

Trace::Line::~Line() {
  if (!trace_) return;
  text_ += "}\n";
  *trace_->out_ << text_;
  // Flushing after every line keeps the stream up to date line by line.
  trace_->out_->flush();
}

// `json` must already be JSON text; put quotes strings and formats numbers and Booleans before
// calling this.
void Trace::Line::field(std::string_view key, std::string_view json) {
  text_ += ",";
  text_ += jsonQuote(key);
  text_ += ":";
  text_ += json;
}

}  // namespace platform::headless
