#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QFont>
#include <QLocale>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <QQuickTextDocument>

#include <memory>

#include "core/widgets/message/html/message_html_blocks.h"

// The blocks a row shows, one "modelData" each. A new message in a recycled row
// updates the rows in place, so its views stay and only their texts change; a
// changed block whose view keeps state of its own (spoilers, tables, media) gets a
// new view. Rows a shorter message leaves over stay as a few spare rows of kind
// "none" (shown as nothing), so the next longer message finds their views made.
class MessageHtmlBlockModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  // The blocks as their maps (a quote's children): the same in-place updates.
  Q_PROPERTY(QVariantList blocks READ blockMaps WRITE setBlocks NOTIFY blocksChanged)

 public:
  // Spare rows kept beyond the blocks shown.
  static constexpr int kSpareRows = 4;

  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  void show(const QList<message_html::Block>& blocks);
  QVariantList blockMaps() const { return maps_; }
  void setBlocks(const QVariantList& blocks);

 Q_SIGNALS:
  void blocksChanged();

 private:
  struct Row {
    // -1: a spare row.
    int kind = -1;
    QVariant value;
  };
  void apply(QList<Row> next);
  QList<Row> rows_;
  QVariantList maps_;
};

// A message's HTML as blocks for the views, read once per content (cached), with
// the link rules of the message text. A body not read yet is read on the readers'
// worker, never on the window's thread: until its blocks follow, the document has
// none and offers the body's plain text to stand in, unseen, for their size.
class MessageHtmlDocument : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)
  Q_PROPERTY(double messageId READ messageId WRITE setMessageId NOTIFY contentChanged)
  Q_PROPERTY(QVariantList blocks READ blocks NOTIFY blocksChanged)
  // The same blocks as a list model that a recycled row updates in place.
  Q_PROPERTY(QAbstractItemModel* blockModel READ blockModel CONSTANT)
  Q_PROPERTY(QStringList previewLinks READ previewLinks NOTIFY blocksChanged)
  // Some of the message is not built yet: "Show more" builds more of it.
  Q_PROPERTY(bool truncated READ truncated NOTIFY blocksChanged)
  // Views are still being made for the blocks shown, a few each turn of the event loop.
  Q_PROPERTY(bool building READ building NOTIFY buildingChanged)
  // The body is being read; `placeholder` is the start of its plain text meanwhile.
  Q_PROPERTY(bool reading READ reading NOTIFY readingChanged)
  Q_PROPERTY(QString placeholder READ placeholder NOTIFY readingChanged)

 public:
  explicit MessageHtmlDocument(QObject* parent = nullptr);
  ~MessageHtmlDocument() override;

  QString content() const { return content_; }
  void setContent(const QString& content);
  double messageId() const { return double(messageId_); }
  void setMessageId(double id);
  QVariantList blocks() const;
  QAbstractItemModel* blockModel() { return &blockModel_; }
  QStringList previewLinks() const { return previewLinks_; }
  bool truncated() const { return truncated_; }
  bool building() const { return building_; }
  bool reading() const { return reading_; }
  QString placeholder() const { return placeholder_; }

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
  void buildingChanged();
  void readingChanged();

 private:
  void rebuild();
  void setReading(bool reading, const QString& placeholder);
  void show(std::shared_ptr<const message_html::Message> message);
  void publish();
  void grow();
  void setBuilt(qsizetype built);

  QString content_;
  qint64 messageId_ = 0;
  QList<message_html::Block> shown_;
  // The shown blocks as the views are made from them: large quotes in pieces.
  QList<message_html::Block> pieces_;
  MessageHtmlBlockModel blockModel_;
  QStringList previewLinks_;
  std::shared_ptr<const message_html::Message> message_;
  int budget_ = message_html::kBlockBudget;
  bool truncated_ = false;
  // How many of the pieces the model holds, and which growth is current.
  qsizetype built_ = 0;
  bool building_ = false;
  int growth_ = 0;
  // The read in flight: which one is current, and what it reads.
  quint64 generation_ = 0;
  bool reading_ = false;
  QString placeholder_;
  QString readHtml_;
  QString readBaseUrl_;
  QLocale readLocale_;
};
