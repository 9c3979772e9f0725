#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <QQuickTextDocument>

#include <memory>

#include "core/widgets/message/message_html_blocks.h"

// A message's HTML as blocks for the views, read once per message id and content
// (cached), with the link rules of the message text.
class MessageHtmlDocument : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)
  Q_PROPERTY(double messageId READ messageId WRITE setMessageId NOTIFY contentChanged)
  Q_PROPERTY(QVariantList blocks READ blocks NOTIFY blocksChanged)
  Q_PROPERTY(QStringList previewLinks READ previewLinks NOTIFY blocksChanged)
  // Some of the message is not built yet: "Show more" builds more of it.
  Q_PROPERTY(bool truncated READ truncated NOTIFY blocksChanged)

 public:
  explicit MessageHtmlDocument(QObject* parent = nullptr);

  QString content() const { return content_; }
  void setContent(const QString& content);
  double messageId() const { return double(messageId_); }
  void setMessageId(double id);
  QVariantList blocks() const { return blocks_; }
  QStringList previewLinks() const { return previewLinks_; }
  bool truncated() const { return truncated_; }

  // Builds the next part of a message that did not show whole.
  Q_INVOKABLE void showMore();
  // The widths of a table block's columns, cells padded by `padding`, at least
  // `minimum` wide: {"least": [..], "most": [..]}, measured once per table.
  Q_INVOKABLE QVariantMap measureTable(const QVariantMap& table, const QFont& body, const QFont& header,
                                       double padding, double minimum) const;
  // The columns of a measured table within `available` pixels.
  Q_INVOKABLE QVariantList fitTable(const QVariantMap& measured, double available) const;

  // {"action": "none" | "download" | "launch" | "mention", "target": text}
  Q_INVOKABLE QVariantMap tapAction(const QString& link) const;
  // The characters of an emoji code.
  Q_INVOKABLE QString emoji(const QString& code) const;
  // The mention chips of a drawn run: [{"start", "end", "userId"}] in document positions,
  // userId 0 for a chip without a popup.
  Q_INVOKABLE QVariantList mentionChips(QQuickTextDocument* text) const;
  // The plain text of a drawn run between two positions: pictures of emoji read as
  // their ":name:", mention chips without their padding.
  Q_INVOKABLE QString plainText(QQuickTextDocument* text, int start, int end) const;
  // "rgba(...)" of a colour at an alpha.
  Q_INVOKABLE QString cssRgba(const QColor& color, double alpha) const;

 Q_SIGNALS:
  void contentChanged();
  void blocksChanged();

 private:
  void rebuild();
  void publish();

  QString content_;
  qint64 messageId_ = 0;
  QVariantList blocks_;
  QStringList previewLinks_;
  std::shared_ptr<const message_html::Message> message_;
  int budget_ = message_html::kBlockBudget;
  bool truncated_ = false;
};
