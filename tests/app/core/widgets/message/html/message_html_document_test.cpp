// A recycled row's message text: the blocks of the next message update the rows
// the views are made from in place; views that keep state are made anew. The bodies
// here were read before, as the readers' worker reads them, so they show at once.

#include "core/config/app_constants.h"
#include "core/widgets/message/html/message_html_document.h"
#include "i18n/locale_settings.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QSignalSpy>

namespace {

struct Changes {
  explicit Changes(QAbstractItemModel* model)
      : inserted(model, &QAbstractItemModel::rowsInserted),
        removed(model, &QAbstractItemModel::rowsRemoved),
        reset(model, &QAbstractItemModel::modelReset),
        changed(model, &QAbstractItemModel::dataChanged) {}
  void clear() {
    inserted.clear();
    removed.clear();
    reset.clear();
    changed.clear();
  }
  QSignalSpy inserted;
  QSignalSpy removed;
  QSignalSpy reset;
  QSignalSpy changed;
};

// `html`, its read made and kept.
QString known(const QString& html) {
  message_html::cachedMessage(0, html, AppConstants::baseUrl.trimmed(), LocaleSettings::instance().qtLocale());
  return html;
}

QString rowText(QAbstractItemModel* model, int row) {
  return model->index(row, 0).data(Qt::UserRole).toMap().value(QStringLiteral("text")).toString();
}

QString rowKind(QAbstractItemModel* model, int row) {
  return model->index(row, 0).data(Qt::UserRole).toMap().value(QStringLiteral("kind")).toString();
}

const QString kTable = QStringLiteral(
    "<table><thead><tr><th>%1</th></tr></thead><tbody><tr><td>cell</td></tr></tbody></table>");

TEST(MessageHtmlDocumentTest, ARecycledRowUpdatesItsBlocksInPlace) {
  MessageHtmlDocument document;
  QAbstractItemModel* model = document.blockModel();
  document.setMessageId(1);
  document.setContent(known(QStringLiteral("<p>one</p><p>two</p>")));
  ASSERT_EQ(model->rowCount(), 2);
  Changes changes(model);
  QSignalSpy published(&document, &MessageHtmlDocument::blocksChanged);

  // Either order of the two settings; the blocks of the same kinds change in place.
  document.setContent(known(QStringLiteral("<p>three</p><p>four</p>")));
  document.setMessageId(2);
  EXPECT_EQ(model->rowCount(), 2);
  EXPECT_TRUE(changes.inserted.isEmpty() && changes.removed.isEmpty() && changes.reset.isEmpty());
  EXPECT_TRUE(rowText(model, 0).contains(QStringLiteral("three")));
  EXPECT_TRUE(rowText(model, 1).contains(QStringLiteral("four")));
  document.setMessageId(3);
  document.setContent(known(QStringLiteral("<p>one</p><p>two</p><p>five</p>")));
  EXPECT_EQ(model->rowCount(), 3);
  EXPECT_EQ(changes.inserted.size(), 1);  // only the third block is new
  EXPECT_TRUE(changes.removed.isEmpty());
  EXPECT_EQ(document.blocks().size(), 3);

  // The same message and content again: nothing is published.
  published.clear();
  changes.clear();
  document.setMessageId(3);
  document.setContent(known(QStringLiteral("<p>one</p><p>two</p><p>five</p>")));
  EXPECT_TRUE(published.isEmpty());
  EXPECT_TRUE(changes.changed.isEmpty() && changes.inserted.isEmpty());

  // A shorter message leaves spare rows that show nothing; a longer one fills them
  // again, and blocks that change kind (paragraph, list item) change in place.
  document.setMessageId(4);
  document.setContent(known(QStringLiteral("<p>six</p>")));
  EXPECT_EQ(document.blocks().size(), 1);
  ASSERT_EQ(model->rowCount(), 3);
  EXPECT_EQ(rowKind(model, 1), QStringLiteral("none"));
  EXPECT_EQ(rowKind(model, 2), QStringLiteral("none"));
  document.setMessageId(5);
  document.setContent(known(QStringLiteral("<ul><li>a</li><li>b</li></ul><p>seven</p>")));
  EXPECT_EQ(model->rowCount(), 3);
  EXPECT_EQ(rowKind(model, 0), QStringLiteral("listItem"));
  EXPECT_EQ(rowKind(model, 2), QStringLiteral("paragraph"));
  EXPECT_TRUE(changes.inserted.isEmpty() && changes.removed.isEmpty());
}

TEST(MessageHtmlDocumentTest, AnotherTableGetsANewView) {
  MessageHtmlDocument document;
  QAbstractItemModel* model = document.blockModel();
  document.setMessageId(1);
  document.setContent(known(QStringLiteral("<p>intro</p>") + kTable.arg(QStringLiteral("first"))));
  ASSERT_EQ(model->rowCount(), 2);
  Changes changes(model);

  // A table view measures its columns once: the next message's table is not poured into it.
  document.setMessageId(2);
  document.setContent(known(QStringLiteral("<p>intro 2</p>") + kTable.arg(QStringLiteral("second"))));
  EXPECT_EQ(changes.changed.size(), 1);  // the paragraph
  EXPECT_EQ(changes.removed.size(), 1);
  EXPECT_EQ(changes.inserted.size(), 1);
  EXPECT_EQ(model->rowCount(), 2);
}

// A message too large for one turn of the event loop is handed to its views a few
// blocks a turn; what it shows in the end is all of it, in order, and a message set
// meanwhile replaces it at once.
TEST(MessageHtmlDocumentTest, ALargeMessageGrowsOverSeveralTurns) {
  MessageHtmlDocument document;
  QAbstractItemModel* model = document.blockModel();
  QSignalSpy building(&document, &MessageHtmlDocument::buildingChanged);
  document.setMessageId(1);
  document.setContent(known(QStringLiteral("<p>first</p>") + QStringLiteral("<p>line</p>").repeated(150) +
                      QStringLiteral("<blockquote>") + QStringLiteral("<p>quoted</p>").repeated(60) +
                      QStringLiteral("</blockquote>")));
  EXPECT_EQ(document.blocks().size(), 152);
  const int first = model->rowCount();
  EXPECT_GT(first, 0);
  EXPECT_LT(first, 40);
  EXPECT_TRUE(document.building());
  EXPECT_TRUE(rowText(model, 0).contains(QStringLiteral("first")));

  int turns = 0;
  while (document.building() && turns < 1000) {
    QCoreApplication::processEvents();
    ++turns;
  }
  EXPECT_FALSE(document.building());
  EXPECT_GT(turns, 3);
  EXPECT_EQ(building.size(), 2);
  // The quote comes in pieces that join into one.
  ASSERT_GT(model->rowCount(), 152);
  int quoted = 0;
  for (int row = 151; row < model->rowCount(); ++row) {
    const QVariantMap piece = model->index(row, 0).data(Qt::UserRole).toMap();
    ASSERT_EQ(piece.value("kind").toString(), QStringLiteral("quote"));
    EXPECT_EQ(piece.value("joinsAbove").toBool(), row > 151);
    EXPECT_EQ(piece.value("joinsBelow").toBool(), row + 1 < model->rowCount());
    quoted += int(piece.value("children").toList().size());
  }
  EXPECT_EQ(quoted, 60);

  // Another message while one grows: the new one shows, nothing of the old one follows.
  document.setMessageId(2);
  document.setContent(known(QStringLiteral("<p>big</p>").repeated(200)));
  document.setMessageId(3);
  document.setContent(known(QStringLiteral("<p>small</p>")));
  EXPECT_FALSE(document.building());
  for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
  // What the large message left over stays as a few spare rows.
  ASSERT_EQ(model->rowCount(), 1 + MessageHtmlBlockModel::kSpareRows);
  EXPECT_TRUE(rowText(model, 0).contains(QStringLiteral("small")));
  for (int row = 1; row < model->rowCount(); ++row) EXPECT_EQ(rowKind(model, row), QStringLiteral("none"));
}

}  // namespace
