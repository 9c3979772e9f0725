#pragma once

// What one message's HTML may cost any reader of it: longer inputs, and inputs
// with more tags, are cut; elements nested deeper are read as plain text. No
// message of the server comes near these, and the parser's work and its
// clean-up grow with the nesting.

#include <QByteArray>
#include <QString>

struct GumboInternalNode;

namespace message_html {

inline constexpr int kMaxDepth = 48;
inline constexpr qsizetype kMaxHtmlBytes = 1024 * 1024;
inline constexpr int kMaxTags = 20000;

// The HTML as UTF-8, cut to the byte and tag limits.
QByteArray boundedInput(const QString& html);

// The whole text under a parsed node (scripts and styles left out, line breaks kept), without recursion.
QString wholeText(const GumboInternalNode* root);

}  // namespace message_html
