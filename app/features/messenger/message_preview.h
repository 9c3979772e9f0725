#pragma once

// A message's stored HTML as the one line shown under a chat or topic title.

#include <QColor>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include "core/widgets/message/html/message_html_blocks.h"

namespace message_preview {

// One piece of the line.
using Run = message_html::PreviewRun;

// The inline content of the HTML's first line: whitespace collapsed, elements
// with an "image/png" or "image/jpeg" attribute as "Image", emoji elements as
// their glyph, mentions as the text of their first child.
QList<Run> parse(const QString& html);
// The same, parsed once per content.
QList<Run> cachedRuns(const QString& html);

// The runs as Text.StyledText: mentions bold in `mentionColor`, links as anchors,
// a spoiler without a header as `spoilerWord`.
QString styledText(const QList<Run>& runs, const QColor& mentionColor,
                   const QString& spoilerWord = QStringLiteral("Spoiler"));

// The address a tapped preview link opens: relative ones against `baseUrl`; ""
// for anything but http, https, mailto and tel.
QString linkTarget(const QString& href, const QString& baseUrl);

}  // namespace message_preview

class MessagePreviewSupport : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit MessagePreviewSupport(QObject* parent = nullptr) : QObject(parent) {}

  Q_INVOKABLE QString styledText(const QString& html, const QColor& mentionColor, const QString& spoilerWord) const;
  // Against the selected organization's base URL.
  Q_INVOKABLE QString linkTarget(const QString& href) const;
  // What a screen reader says of a chat or topic row: the title (and whether it is
  // muted), the last sender and the first line of the last message, the unread count.
  Q_INVOKABLE QString spokenRow(const QString& title, const QString& sender, const QString& html, int unread,
                                bool muted) const;
};
