#pragma once

// A message's stored HTML as the one line shown under a chat or topic title.

#include <QColor>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <memory>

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

// The first line a screen reader says of the HTML, in the current language; read
// here and now (the rows read theirs on the readers' worker, see PreviewLine).
QString spokenLine(const QString& html);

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

  // Against the selected organization's base URL.
  Q_INVOKABLE QString linkTarget(const QString& href) const;
  // What a screen reader says of a chat or topic row: the title (and whether it is
  // muted), the last sender and `line`, the first line of the last message
  // (PreviewLine.spoken), the unread count.
  Q_INVOKABLE QString spokenRow(const QString& title, const QString& sender, const QString& line, int unread,
                                bool muted) const;
};

// A chat or topic row's read of its last message, made on the readers' worker, never
// on the window's thread: until it is ready the row shows no line and says only its
// title. A read that takes too long gives way to the message's plain text.
class PreviewLine : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString html READ html WRITE setHtml NOTIFY htmlChanged)
  Q_PROPERTY(bool ready READ ready NOTIFY lineChanged)
  // The first line a screen reader says of the message, in the current language.
  Q_PROPERTY(QString spoken READ spoken NOTIFY lineChanged)

 public:
  explicit PreviewLine(QObject* parent = nullptr);

  QString html() const { return html_; }
  void setHtml(const QString& html);
  bool ready() const { return line_ != nullptr; }
  QString spoken() const;
  // The line as Text.StyledText (see message_preview::styledText); "" until ready.
  Q_INVOKABLE QString styledText(const QColor& mentionColor, const QString& spoilerWord) const;

 Q_SIGNALS:
  void htmlChanged();
  void lineChanged();

 private:
  void read();

  QString html_;
  std::shared_ptr<const message_html::MessageLine> line_;
  quint64 generation_ = 0;
};
