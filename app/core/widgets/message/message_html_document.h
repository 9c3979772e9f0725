#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <QQuickTextDocument>

// A message's HTML as blocks for the views, read once per message id and content
// (cached), with the link rules of the message text.
class MessageHtmlDocument : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)
  Q_PROPERTY(double messageId READ messageId WRITE setMessageId NOTIFY contentChanged)
  Q_PROPERTY(QVariantList blocks READ blocks NOTIFY blocksChanged)
  Q_PROPERTY(QStringList previewLinks READ previewLinks NOTIFY blocksChanged)

 public:
  explicit MessageHtmlDocument(QObject* parent = nullptr);

  QString content() const { return content_; }
  void setContent(const QString& content);
  double messageId() const { return double(messageId_); }
  void setMessageId(double id);
  QVariantList blocks() const { return blocks_; }
  QStringList previewLinks() const { return previewLinks_; }

  // {"action": "none" | "download" | "launch" | "mention", "target": text}
  Q_INVOKABLE QVariantMap tapAction(const QString& link) const;
  // The characters of an emoji code.
  Q_INVOKABLE QString emoji(const QString& code) const;
  // The mention chips of a drawn run: [{"start", "end", "userId"}] in document positions,
  // userId 0 for a chip without a popup.
  Q_INVOKABLE QVariantList mentionChips(QQuickTextDocument* text) const;
  // "rgba(...)" of a colour at an alpha.
  Q_INVOKABLE QString cssRgba(const QColor& color, double alpha) const;

 Q_SIGNALS:
  void contentChanged();
  void blocksChanged();

 private:
  void rebuild();

  QString content_;
  qint64 messageId_ = 0;
  QVariantList blocks_;
  QStringList previewLinks_;
};
