#pragma once

// What one message's HTML may cost any reader of it: longer inputs, and inputs
// with more tags, are cut; elements nested deeper are read as plain text. No
// message of the server comes near these, and the parser's work and its
// clean-up grow with the nesting.

#include <QByteArray>
#include <QString>

struct GumboInternalNode;
struct GumboInternalOutput;

namespace message_html {

inline constexpr int kMaxDepth = 48;
inline constexpr qsizetype kMaxHtmlBytes = 1024 * 1024;
inline constexpr int kMaxTags = 20000;
// Elements open at once, as the parser keeps them: each start tag costs the
// parser a look through the open ones, so unclosed tags past this would cost the
// square of their number. A self-closing tag of an element that is not void opens
// it all the same; an end tag that closes nothing closes nothing. Start tags
// deeper than this are left out of the input.
inline constexpr int kMaxOpenElements = 256;
// The parser compares each attribute of a tag with the ones before it, and folds
// the attributes of every <html> and <body> tag into one element: attributes past
// these (and all of <html> and <body>) are left out, their tags and text kept.
inline constexpr int kMaxAttributesPerTag = 32;
inline constexpr qsizetype kMaxAttributeBytes = 256 * 1024;
// Formatting elements the parser closes stay in its list of active formatting
// elements, and it makes each of them again (attributes and all) before the next
// text: what it may make so, counted in elements and their attributes, is held to
// this many per input byte (and at least kMinRemade); the input is cut where it
// would make more.
inline constexpr qsizetype kBytesPerRemade = 32;
inline constexpr qsizetype kMinRemade = 1024;

// The HTML as UTF-8 within the limits: cut at the byte and tag limits and where
// the parser would make more formatting again than it may (`cut` tells whether it
// was), tags past the open-element limit and attributes past theirs left out.
QByteArray boundedInput(const QString& html, bool* cut = nullptr);
// The same for UTF-8 bytes, cut at `maxBytes` and `maxTags`, and where the parser
// would make more formatting again than `maxRemade` (elements and attributes; by
// default kMinRemade, or one per kBytesPerRemade bytes taken).
QByteArray boundedBytes(const QByteArray& html, bool* cut = nullptr, qsizetype maxBytes = kMaxHtmlBytes,
                        int maxTags = kMaxTags, qsizetype maxRemade = -1);

// The one way message text is parsed: the input cut to the limits above and no
// error records kept (with them, unclosed tags cost the square of their number).
class BoundedParse {
 public:
  explicit BoundedParse(const QString& html);
  // UTF-8 input already bounded (see boundedBytes).
  explicit BoundedParse(QByteArray bounded);
  ~BoundedParse();
  BoundedParse(const BoundedParse&) = delete;
  BoundedParse& operator=(const BoundedParse&) = delete;

  // The document's html element, or null when nothing could be read.
  const GumboInternalNode* root() const;
  // Whether the input was longer than the limits take.
  bool cut() const { return cut_; }

 private:
  QByteArray input_;  // the tree points into it
  GumboInternalOutput* output_ = nullptr;
  bool cut_ = false;
};

// The whole text under a parsed node (scripts and styles left out, line breaks kept), without recursion.
QString wholeText(const GumboInternalNode* root);

}  // namespace message_html
