// What the user typed survives an edit, and a send the server answered late is
// not offered again, over the development server.

#include "conversation_race_fixture.h"

#include "services/real_time/real_time_connection.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace conversation_race_testing;

class ComposerAsideTest : public ConversationRaceFixture {
 protected:
  // The open topic with one own message to edit, a half-written text and a finished upload.
  void prepare() {
    live();
    makeChannel();
    composer = openTopic(kGeneral, "alpha");
    withDrafts(*composer);
    composer->openDraft();
    type(*composer, "to edit");
    await(composer->sendMessage({}));
    ASSERT_TRUE(waitUntil([&] {
      const auto& listed = channel->state().messages;
      return !listed.isEmpty() && listed.last().content.contains("to edit");
    }));
    edited = channel->state().messages.last().id;
    PlatformFile file;
    file.name = "notes.txt";
    file.bytes = QByteArray("half a plan");
    file.size = file.bytes->size();
    await(channel->uploadFilesCommon({file}));
    ASSERT_EQ(channel->state().uploadedFiles.size(), 1);
    composer->messageController()->setValue("half a thought", 4, 6);
    composer->leaveDraft();
    ASSERT_TRUE(waitUntil([&] { return serverDrafts() == QStringList{"half a thought"}; }));
  }

  QStringList uploadNames() {
    QStringList out;
    for (const UploadFile& entry : channel->state().uploadedFiles) out.append(uploadBase(entry).fileName);
    return out;
  }

  std::unique_ptr<ChatWidgetMixin> composer;
  qint64 edited = -1;

  // Edit keeps the typed text and files aside and gives them back when it ends;
  // the conversation's draft is not touched and the edit takes none of them.
  void editThen(bool save) {
    prepare();
    await(composer->onTapEditMessage(edited));
    ASSERT_TRUE(composer->isEditing());
    EXPECT_EQ(composer->messageController()->text(), "to edit");
    EXPECT_TRUE(channel->state().uploadedFiles.isEmpty());
    type(*composer, "edited words");
    composer->leaveDraft();  // a page left while editing keeps the typed text, not the edit's
    if (save) {
      await(composer->submitEdit());
      const auto requests = requestsTo(QStringLiteral("/api/v1/messages/%1").arg(edited));
      ASSERT_FALSE(requests.isEmpty());
      EXPECT_EQ(field(requests.last(), "content"), "edited words");
    } else {
      composer->onCancelEdit();
    }
    EXPECT_FALSE(composer->isEditing());
    EXPECT_EQ(composer->messageController()->text(), "half a thought");
    EXPECT_EQ(composer->messageController()->selectionBase(), 4);
    EXPECT_EQ(composer->messageController()->selectionExtent(), 6);
    EXPECT_EQ(uploadNames(), QStringList{"notes.txt"});
    EXPECT_EQ(serverDrafts(), QStringList{"half a thought"});
    // The kept text and file go out with the next send.
    await(composer->sendMessage({}));
    const QString sent = field(sends().last(), "content");
    EXPECT_TRUE(sent.contains("half a thought"));
    EXPECT_TRUE(sent.contains("notes.txt"));
  }
};

TEST_F(ComposerAsideTest, ASavedEditGivesBackWhatWasTyped) { editThen(true); }
TEST_F(ComposerAsideTest, ACancelledEditGivesBackWhatWasTyped) { editThen(false); }


// The server posted the message but answered after the client gave up waiting: its
// event named it, so the text is not put back to be sent twice.
TEST_F(ComposerAsideTest, ASendAnsweredAfterTheTimeOutIsDone) {
  live();
  makeChannel();
  composer = openTopic(kGeneral, "alpha");
  QSignalSpy errors(composer.get(), &ChatWidgetMixin::errorShown);
  SendAttempt::setTimings({std::chrono::milliseconds(1500), std::chrono::milliseconds(500), std::chrono::milliseconds(6000)});
  hold("/api/v1/messages", 3000, "after", "POST");
  type(*composer, "only once");
  await(composer->sendMessage({}));
  ASSERT_EQ(sends().size(), 1);
  EXPECT_EQ(field(sends().first(), "queue_id"), *polling->connection(organizationId)->queueId());
  EXPECT_FALSE(field(sends().first(), "local_id").isEmpty());
  EXPECT_EQ(errors.size(), 0);
  EXPECT_EQ(composer->messageController()->text(), "");
  ASSERT_TRUE(waitUntil([&] {
    const auto& listed = channel->state().messages;
    return !listed.isEmpty() && listed.last().content.contains("only once");
  }));

  // A send that timed out and that the server then refused comes back to the composer.
  hold("/api/v1/messages", 0, "after", "POST");
  hold("/api/v1/messages", 3000, {}, "POST");
  server().call("POST", QStringLiteral("/devserver/fail_path"), {{"path", "/api/v1/messages"}, {"count", 1}});
  type(*composer, "never posted");
  await(composer->sendMessage({}));
  ASSERT_TRUE(waitUntil([&] { return errors.size() == 1; }, std::chrono::seconds(10)));
  EXPECT_EQ(composer->messageController()->text(), "never posted");
}

}  // namespace
