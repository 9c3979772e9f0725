// A recycled row's message text: the blocks of the next message update the rows
// the views are made from in place; views that keep state are made anew.

#include "core/widgets/message/message_html_document.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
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

QString rowText(QAbstractItemModel* model, int row) {
  return model->index(row, 0).data(Qt::UserRole).toMap().value(QStringLiteral("text")).toString();
}

const QString kTable = QStringLiteral(
    "<table><thead><tr><th>%1</th></tr></thead><tbody><tr><td>cell</td></tr></tbody></table>");

TEST(MessageHtmlDocumentTest, ARecycledRowUpdatesItsBlocksInPlace) {
  MessageHtmlDocument document;
  QAbstractItemModel* model = document.blockModel();
  document.setMessageId(1);
  document.setContent(QStringLiteral("<p>one</p><p>two</p>"));
  ASSERT_EQ(model->rowCount(), 2);
  Changes changes(model);
  QSignalSpy published(&document, &MessageHtmlDocument::blocksChanged);

  // Either order of the two settings; the blocks of the same kinds change in place.
  document.setContent(QStringLiteral("<p>three</p><p>four</p>"));
  document.setMessageId(2);
  EXPECT_EQ(model->rowCount(), 2);
  EXPECT_TRUE(changes.inserted.isEmpty() && changes.removed.isEmpty() && changes.reset.isEmpty());
  EXPECT_TRUE(rowText(model, 0).contains(QStringLiteral("three")));
  EXPECT_TRUE(rowText(model, 1).contains(QStringLiteral("four")));
  document.setMessageId(3);
  document.setContent(QStringLiteral("<p>one</p><p>two</p><p>five</p>"));
  EXPECT_EQ(model->rowCount(), 3);
  EXPECT_EQ(changes.inserted.size(), 1);  // only the third block is new
  EXPECT_TRUE(changes.removed.isEmpty());
  EXPECT_EQ(document.blocks().size(), 3);

  // The same message and content again: nothing is published.
  published.clear();
  changes.clear();
  document.setMessageId(3);
  document.setContent(QStringLiteral("<p>one</p><p>two</p><p>five</p>"));
  EXPECT_TRUE(published.isEmpty());
  EXPECT_TRUE(changes.changed.isEmpty() && changes.inserted.isEmpty());
}

TEST(MessageHtmlDocumentTest, AnotherTableGetsANewView) {
  MessageHtmlDocument document;
  QAbstractItemModel* model = document.blockModel();
  document.setMessageId(1);
  document.setContent(QStringLiteral("<p>intro</p>") + kTable.arg(QStringLiteral("first")));
  ASSERT_EQ(model->rowCount(), 2);
  Changes changes(model);

  // A table view measures its columns once: the next message's table is not poured into it.
  document.setMessageId(2);
  document.setContent(QStringLiteral("<p>intro 2</p>") + kTable.arg(QStringLiteral("second")));
  EXPECT_EQ(changes.changed.size(), 1);  // the paragraph
  EXPECT_EQ(changes.removed.size(), 1);
  EXPECT_EQ(changes.inserted.size(), 1);
  EXPECT_EQ(model->rowCount(), 2);
}

}  // namespace
