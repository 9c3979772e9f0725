#include "core/widgets/message/message_html_limits.h"

#include <gumbo.h>

#include <algorithm>

namespace message_html {

namespace {

GumboOptions boundedOptions() {
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  return options;
}

// Elements without an end tag.
bool isVoid(QByteArrayView name) {
  static const QByteArrayView names[] = {"area", "base", "br", "col", "embed", "hr", "img", "input", "keygen",
                                         "link", "meta", "param", "source", "track", "wbr"};
  for (const QByteArrayView known : names) {
    if (name.compare(known, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiAlnum(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9'); }

}  // namespace

QByteArray boundedInput(const QString& html, bool* cut) {
  const QByteArray bytes = html.toUtf8();
  qsizetype size = std::min(bytes.size(), kMaxHtmlBytes);
  bool shortened = size < bytes.size();
  QByteArray out;
  out.reserve(size);
  qsizetype copied = 0;   // what comes before is in `out` or dropped
  qsizetype tagEnd = -1;  // the '>' after the last tag name read
  int tags = 0;
  int open = 0;     // elements open, as the tags read tell
  int dropped = 0;  // start tags left out past the open-element limit, not yet closed
  for (qsizetype i = 0; i < size; ++i) {
    if (bytes[i] != '<') continue;
    if (++tags > kMaxTags) {
      size = i;
      shortened = true;
      break;
    }
    const bool closing = i + 1 < size && bytes[i + 1] == '/';
    const qsizetype start = i + (closing ? 2 : 1);
    qsizetype end = start;
    while (end < size && isAsciiAlnum(bytes[end])) ++end;
    if (end == start || !isAsciiLetter(bytes[start])) continue;
    // The first '>' after a name is the one found for an earlier name before it.
    if (tagEnd < end) {
      tagEnd = bytes.indexOf('>', end);
      if (tagEnd < 0 || tagEnd >= size) tagEnd = size;
    }
    bool drop = false;
    if (closing) {
      if (dropped > 0) {
        --dropped;
        drop = true;
      } else if (open > 0) {
        --open;
      }
    } else if (!isVoid(QByteArrayView(bytes).sliced(start, end - start)) &&
               !(tagEnd < size && bytes[tagEnd - 1] == '/')) {
      // Deeper elements are read as the text they hold.
      if (open < kMaxOpenElements) {
        ++open;
      } else {
        ++dropped;
        drop = true;
      }
    }
    if (drop) {
      out.append(bytes.constData() + copied, i - copied);
      copied = std::min(tagEnd + 1, size);
      i = copied - 1;
    }
  }
  out.append(bytes.constData() + copied, size - copied);
  if (cut) *cut = shortened;
  return out;
}

BoundedParse::BoundedParse(const QString& html) {
  input_ = boundedInput(html, &cut_);
  const GumboOptions options = boundedOptions();
  output_ = gumbo_parse_with_options(&options, input_.constData(), size_t(input_.size()));
}

BoundedParse::~BoundedParse() {
  if (!output_) return;
  const GumboOptions options = boundedOptions();
  gumbo_destroy_output(&options, output_);
}

const GumboNode* BoundedParse::root() const { return output_ ? output_->root : nullptr; }

}  // namespace message_html
