// "Scroll to the newest" on a channel conversation whose newest messages are not
// listed: the newest page replaces the list and the view lands at its bottom,
// with a real holder over the development server.

#include "../../../data/messages/messages_chain_fixture.h"

#include "data/users/repositories_impl/users_repository_impl.h"
#include "domain/channels/usecases/channels_use_cases.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "domain/users/usecases/users_use_cases.h"
#include "features/channel_chat/channel_chat_cubit.h"
#include "features/messages/messages_list_model.h"
#include "support/qml_view.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using testing_support::await;

namespace {

constexpr qint64 kGeneral = 1;

class MessagesListNewestViewTest : public messages_testing::MessagesChainTest {
 protected:
  void SetUp() override {
    MessagesChainTest::SetUp();
    saved = AppConstants::selectedOrganizationId;
    AppConstants::selectedOrganizationId = organizationId;
    auto users = std::make_shared<UsersRepositoryImpl>(std::make_shared<UsersRemoteDataSourceImpl>(client));
    channel = std::make_unique<ChannelChatCubit>(
        nullptr, std::make_shared<GetMessagesUseCase>(repository),
        std::make_shared<UpdateMessagesFlagsUseCase>(repository), std::make_shared<SendMessageUseCase>(repository),
        std::make_shared<GetChannelByIdUseCase>(users), std::make_shared<GetTopicsUseCase>(users),
        std::make_shared<UploadFileUseCase>(repository), std::make_shared<UpdateMessageUseCase>(repository),
        std::make_shared<GetUsersUseCase>(users), std::make_shared<GetChannelMembersUseCase>(users));
  }
  void TearDown() override {
    view.reset();
    channel->close();
    AppConstants::selectedOrganizationId = saved;
    MessagesChainTest::TearDown();
  }

  void loadView() {
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Host.qml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(import QtQuick
import Tavrel
Rectangle {
  color: Theme.scheme.background
  MessagesList {
    objectName: "list"
    anchors.fill: parent
    source: holder
    showTopic: true
    markReadOnVisible: false
    onScrollToBottom: holder.showNewest()
  }
}
)");
    file.close();
    view = std::make_unique<testing_support::QmlView>(QUrl::fromLocalFile(path), QSize(700, 700));
    view->context()->setContextProperty(QStringLiteral("holder"), channel.get());
    ASSERT_TRUE(view->load()) << view->errors().toStdString();
    listView = view->find<QQuickItem>(QStringLiteral("messagesListView"));
    ASSERT_NE(listView, nullptr);
  }

  // The row of the message on screen; null when it is not laid out or not visible.
  QQuickItem* rowOf(qint64 id) {
    QList<QQuickItem*> pending{listView};
    while (!pending.isEmpty()) {
      QQuickItem* item = pending.takeLast();
      if (item->objectName() == QStringLiteral("messageItem") && item->isVisible() &&
          qint64(item->property("messageId").toDouble()) == id) {
        return item;
      }
      pending.append(item->childItems());
    }
    return nullptr;
  }

  std::optional<qint64> saved;
  std::unique_ptr<ChannelChatCubit> channel;
  QTemporaryDir dir;
  std::unique_ptr<testing_support::QmlView> view;
  QQuickItem* listView = nullptr;
};

TEST_F(MessagesListNewestViewTest, TheNewestPageReplacesTheListAndTheViewLandsAtItsBottom) {
  // Three hundred messages came after the ones on screen.
  const QList<qint64> ids = injectMessages(
      {{"sender", "prospero@tavrel.test"}, {"type", "stream"}, {"to", kGeneral}, {"topic", "flood"}}, 340);
  await(channel->getInitialData(ids[20], kGeneral, QStringLiteral("flood"), me.userId));
  ASSERT_FALSE(channel->state().isFoundNewestMessage);
  loadView();
  // The page is on screen.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QList<MessageEntity> page = channel->state().messages;
        return std::any_of(page.begin(), page.end(), [&](const MessageEntity& m) { return rowOf(m.id) != nullptr; });
      },
      3000));
  // Scrolled up a little, as a reader does.
  listView->setProperty("contentY", listView->property("contentY").toDouble() - 300);

  QQuickItem* button = view->find<QQuickItem>(QStringLiteral("scrollToBottomButton"));
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 10000));
  QTest::mouseClick(view->window(), Qt::LeftButton, {},
                    button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());

  ASSERT_TRUE(QTest::qWaitFor([&] { return channel->state().isFoundNewestMessage; }, 10000));
  // The newest row sits at the bottom edge of the viewport, not thousands of pixels away.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        QQuickItem* newest = rowOf(ids.last());
        if (!newest) return false;
        const double bottom = newest->mapToItem(listView, QPointF(0, newest->height())).y();
        return std::abs(bottom - listView->height()) < 2.0;
      },
      3000));
  // The old page is gone from the list (a recycled row may still hold it while pooled).
  for (const MessageEntity& message : channel->state().messages) EXPECT_NE(message.id, ids[20]);
}

}  // namespace
