/*
 * Converts text between UTF-16 and UTF-8 and translates between argument lists and command lines.
 * Both decoders work through code points and put U+FFFD in place of malformed input, except that
 * Utf16ToUtf8 can be told to fail instead. JoinCommandLine escapes exactly what SplitCommandLine
 * unescapes, so a change to the quoting rules of one has to be matched in the other. The functions
 * keep no state between calls.
 */
#include "win32/win32_text.h"

namespace {

bool isHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

int utf8Length(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

void putUtf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
  } else if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

// Decodes the whole input before writing, so a failure leaves the output buffer untouched. No
// terminator is added: one appears only if the input range contains it, as with length -1.
int Utf16ToUtf8(const WCHAR* text, int length, char* out, int outSize, bool strict) {
  if (!text || length == 0 || length < -1 || outSize < 0) return 0;
  const std::size_t units =
      length == -1 ? std::char_traits<WCHAR>::length(text) + 1 : static_cast<std::size_t>(length);

  // First pass: code points and the size they need.
  std::u32string points;
  points.reserve(units);
  for (std::size_t i = 0; i < units; ++i) {
    char32_t u = static_cast<char16_t>(text[i]);
    if (isHighSurrogate(u) && i + 1 < units && isLowSurrogate(static_cast<char16_t>(text[i + 1]))) {
      // Each half carries 10 bits above the 0x10000 offset: D83D DE00 gives 0x10000 + 0xF400 +
      // 0x200 = 0x1F600.
      u = 0x10000 + ((u - 0xD800) << 10) + (static_cast<char16_t>(text[i + 1]) - 0xDC00);
      ++i;
    } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
      if (strict) return 0;
      u = 0xFFFD;
    }
    points.push_back(u);
  }
  std::size_t needed = 0;
  for (char32_t cp : points) needed += utf8Length(cp);
  // The result is an int, so a larger size cannot be reported and counts as failure.
  if (needed > 0x7FFFFFFF) return 0;
  if (outSize == 0) return static_cast<int>(needed);
  if (!out || needed > static_cast<std::size_t>(outSize)) return 0;
  for (char32_t cp : points) {
    putUtf8(cp, out);
    out += utf8Length(cp);
  }
  return static_cast<int>(needed);
}

WString Utf8ToUtf16(std::string_view text) {
  WString out;
  out.reserve(text.size());
  auto put = [&out](char32_t cp) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<WCHAR>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<WCHAR>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<WCHAR>(cp));
    }
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many continuation bytes follow; -1 marks a byte that cannot start a
    // sequence.
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    // A sequence cut off by the end of the text is caught here, before the loop below would read
    // past it.
    if (extra < 0 || i + extra >= text.size()) {
      put(0xFFFD);
      ++i;
      continue;
    }
    // The shift leaves just the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
    // three extra bytes.
    char32_t cp = extra == 0 ? b : b & (0x3F >> extra);
    bool valid = true;
    for (int k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    // The smallest code point allowed for each length, which rejects overlong forms: C0 80 decodes
    // to 0, below 0x80.
    const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (!valid || cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      put(0xFFFD);
      // Only one byte is skipped, so that a valid character right after a bad byte is still found.
      // The encoded surrogate ED A0 80 therefore gives three U+FFFD.
      ++i;
      continue;
    }
    put(cp);
    i += extra + 1;
  }
  return out;
}

// Returns at least one entry, which is empty for an empty line. A quote left open runs to the end
// of the line.
std::vector<WString> SplitCommandLine(std::basic_string_view<WCHAR> line) {
  std::vector<WString> args;
  std::size_t i = 0;
  const std::size_t n = line.size();

  // The program path: up to the closing quote or the first blank.
  WString program;
  if (i < n && line[i] == u'"') {
    ++i;
    while (i < n && line[i] != u'"') program.push_back(static_cast<WCHAR>(line[i++]));
    if (i < n) ++i;
  } else {
    while (i < n && !isBlank(line[i])) program.push_back(static_cast<WCHAR>(line[i++]));
  }
  args.push_back(program);

  while (true) {
    while (i < n && isBlank(line[i])) ++i;
    if (i >= n) break;
    WString arg;
    bool quoted = false;
    while (i < n && (quoted || !isBlank(line[i]))) {
      if (line[i] == u'\\') {
        std::size_t slashes = 0;
        while (i < n && line[i] == u'\\') {
          ++slashes;
          ++i;
        }
        // Backslashes are special only before a quote, where pairs halve. Three and a quote give
        // one backslash and a literal quote; two and a quote give one backslash, and the quote is
        // left for the next turn to open or close quoting.
        if (i < n && line[i] == u'"') {
          arg.append(slashes / 2, static_cast<WCHAR>(u'\\'));
          if (slashes % 2 == 1) {
            arg.push_back(static_cast<WCHAR>(u'"'));
            ++i;
          }
        } else {
          arg.append(slashes, static_cast<WCHAR>(u'\\'));
        }
      } else if (line[i] == u'"') {
        // A doubled quote inside quotes is one literal quote and quoting goes on, so "a""b" reads
        // as a"b.
        if (quoted && i + 1 < n && line[i + 1] == u'"') {
          arg.push_back(static_cast<WCHAR>(u'"'));
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg.push_back(static_cast<WCHAR>(line[i++]));
      }
    }
    args.push_back(arg);
  }
  return args;
}

WString JoinCommandLine(const std::vector<WString>& arguments) {
  WString line;
  for (std::size_t a = 0; a < arguments.size(); ++a) {
    const WString& arg = arguments[a];
    if (a > 0) line.push_back(static_cast<WCHAR>(u' '));
    if (a == 0) {
      // The program path is read without escapes: quote it, drop quotes in it.
      line.push_back(static_cast<WCHAR>(u'"'));
      for (WCHAR c : arg)
        if (c != static_cast<WCHAR>(u'"')) line.push_back(c);
      line.push_back(static_cast<WCHAR>(u'"'));
      continue;
    }
    // An empty argument must be quoted too, or it would vanish between the blanks.
    const bool plain = !arg.empty() && arg.find_first_of(W32TEXT(" \t\n\v\"")) == WString::npos;
    if (plain) {
      line += arg;
      continue;
    }
    line.push_back(static_cast<WCHAR>(u'"'));
    // Backslashes are held back until the next character shows whether they need doubling.
    std::size_t slashes = 0;
    for (WCHAR c : arg) {
      if (c == static_cast<WCHAR>(u'\\')) {
        ++slashes;
        continue;
      }
      if (c == static_cast<WCHAR>(u'"')) {
        // One backslash before a quote becomes three: two that halve back to one, and one that
        // escapes the quote.
        line.append(slashes * 2 + 1, static_cast<WCHAR>(u'\\'));
      } else {
        line.append(slashes, static_cast<WCHAR>(u'\\'));
      }
      slashes = 0;
      line.push_back(c);
    }
    // The closing quote follows, so trailing backslashes are doubled to keep them from escaping
    // it.
    line.append(slashes * 2, static_cast<WCHAR>(u'\\'));
    line.push_back(static_cast<WCHAR>(u'"'));
  }
  return line;
}
