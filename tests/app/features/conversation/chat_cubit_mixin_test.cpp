// The text of a message with its attachment links, the links of a message
// under edit, the merge of pages, and the uploads model.

#include "../chat/conversation_fakes.h"

#include "features/conversation/uploads_model.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace conversation_testing;

namespace {

// Checks how the composer's state becomes message text and back, and how its upload list is shown
// as rows. MixinComposer builds a cubit over the repositories in Holders, and ComposerCubit opens
// emitCommon to the tests, so finished or running uploads can be put in the state without
// uploading. buildMessageContent joins links and body into one text, while parseAttachments and
// extractMessageText take a raw message apart. UploadsModel is tested without a cubit, by passing
// successive lists to sync and counting the signals.
class ComposerCubit : public ChatCubit {
 public:
  using ChatCubit::ChatCubit;
  void setUploads(QList<UploadFile> files) { emitCommon(CommonChanges{.uploadedFiles = std::move(files)}); }
};

UploadedFileEntity uploaded(const QString& name, const QString& url) {
  UploadedFileEntity f;
  f.localId = "upload_1_" + name;
  f.fileName = name;
  f.url = url;
  return f;
}

// With the default total of 100, sent reads as a percentage: 50 gives a progress of 0.5. The id
// prefix differs from the one in uploaded, so the same file name in both states still makes two
// different uploads.
UploadingFileEntity uploading(const QString& name, qint64 sent = 0, std::optional<qint64> total = 100) {
  UploadingFileEntity f;
  f.localId = "upload_2_" + name;
  f.fileName = name;
  f.sent = sent;
  f.total = total;
  return f;
}

// h must stay above cubit: members are built in order of declaration, and the cubit's arguments
// are taken from h.
struct MixinComposer {
  Holders h;
  ComposerCubit cubit{h.polling,
                      std::make_shared<GetMessagesUseCase>(h.messages),
                      std::make_shared<SendMessageUseCase>(h.messages),
                      std::make_shared<UpdateMessagesFlagsUseCase>(h.messages),
                      std::make_shared<GetUserByIdUseCase>(h.users),
                      std::make_shared<GetUserPresenceUseCase>(h.users),
                      std::make_shared<UploadFileUseCase>(h.messages),
                      std::make_shared<UpdateMessageUseCase>(h.messages),
                      std::make_shared<GetUsersUseCase>(h.users)};
};

TEST(ChatCubitMixinTest, BuildsTheTextFromLinksAndBody) {
  struct Case {
    const char* name;
    QString text;
    QString editingRaw;  // the message under edit, for its links
    QList<UploadFile> uploads;
    bool strip;
    QString expected;
  };
  const QList<Case> cases{
      {"an upload goes first, the text trimmed", "  hello  ", "", {uploaded("a.pdf", "/user_uploads/1/a.pdf")}, false,
       "[a.pdf](/user_uploads/1/a.pdf)\nhello"},
      {"an empty text gives the link alone", "   ", "", {uploaded("a.pdf", "/user_uploads/1/a.pdf")}, false,
       "[a.pdf](/user_uploads/1/a.pdf)"},
      {"a link both kept and uploaded stands once", "x", "[a.pdf](/user_uploads/1/a.pdf)",
       {uploaded("a.pdf", "/user_uploads/1/a.pdf")}, true, "[a.pdf](/user_uploads/1/a.pdf)\nx"},
      {"a running upload adds nothing", "x", "", {uploading("b.pdf")}, false, "x"},
      {"sending keeps typed links", "see [site](https://a.test)", "", {}, false, "see [site](https://a.test)"},
      {"editing strips typed links and blank runs", "one\n\n\n[old](/user_uploads/9/old.txt)two", "", {}, true,
       "one\ntwo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MixinComposer composer;
    // Loads the links of the message under edit as attachments, apart from the uploads set next.
    // In the row where a.pdf comes from both sides, the two equal links must end up as one in the
    // text.
    composer.cubit.setUploadedFiles(c.editingRaw);
    composer.cubit.setUploads(c.uploads);
    EXPECT_EQ(composer.cubit.buildMessageContent(c.text, c.strip), c.expected);
  }
}

TEST(ChatCubitMixinTest, ParsesTheLinksOfAMessageUnderEdit) {
  // Two of the four links are taken. [noext](/x) is not under /user_uploads/, and the last one has
  // such a path but on another host, so it stays an ordinary web link.
  const auto links = ChatCubitMixin::parseAttachments(
      "Report [q3.pdf](/user_uploads/2/ab/q3.pdf) and [Photo.PNG](/user_uploads/2/cd/Photo.PNG) [noext](/x) "
      "[site](https://example.test/user_uploads/1/a.pdf)");
  ASSERT_EQ(links.size(), 2);  // only uploads of this organization
  EXPECT_EQ(links[0], (EditingAttachment{"q3.pdf", "pdf", "/user_uploads/2/ab/q3.pdf", UploadFileType::file,
                                         "[q3.pdf](/user_uploads/2/ab/q3.pdf)"}));
  EXPECT_EQ(links[1].extension, "PNG");
  EXPECT_EQ(links[1].type, UploadFileType::file);  // compared as written
  EXPECT_EQ(ChatCubitMixin::extractMessageText("Report [q3.pdf](/user_uploads/2/ab/q3.pdf)"), "Report");
  EXPECT_EQ(ChatCubitMixin::extractMessageText("See [docs](https://example.test/a)\n\n[q3.pdf](/user_uploads/2/q3.pdf)"),
            "See [docs](https://example.test/a)");
  // Here the extension is lowercased, unlike the one parseAttachments stores above, which stays
  // PNG. A name without a dot gives an empty string.
  EXPECT_EQ(ChatCubitMixin::fileExtension("IMAGE.PNG"), "png");
  EXPECT_EQ(ChatCubitMixin::fileExtension("README"), "");

  // Removing the attachment of a word-and-PDF message and saving keeps the word alone.
  MixinComposer composer;
  composer.cubit.setUploadedFiles("Report [q3.pdf](/user_uploads/2/ab/q3.pdf)");
  // Removing an attachment marks the message as edited though no text was typed. With the link
  // gone from the state, buildMessageContent has nothing to put before the body.
  composer.cubit.removeEditingAttachment(composer.cubit.state().editingAttachments[0]);
  EXPECT_TRUE(composer.cubit.state().isEdited);
  EXPECT_EQ(composer.cubit.buildMessageContent("Report"), "Report");
}

TEST(ChatCubitMixinTest, MergeKeepsTheFirstCopyOfEachIdSortedById) {
  MessageEntity early = directMessage(5, {1, 2});
  early.content = "first";
  // Id 5 is in both lists with different content. The copy from the first list wins, which the
  // text "first" shows, and the result is sorted although neither list was.
  const auto merged = ChatCubitMixin::mergeUniqueMessages(
      {directMessage(9, {1, 2}), early}, {directMessage(5, {1, 2}), directMessage(2, {1, 2})});
  QList<qint64> order;
  for (const auto& m : merged) order.append(m.id);
  EXPECT_EQ(order, (QList<qint64>{2, 5, 9}));
  EXPECT_EQ(merged[1].content, "first");
}

TEST(UploadsModelTest, ChangesOneRowPerProgressAndKeysRowsByLocalId) {
  UploadsModel model;
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  model.sync({uploading("a.pdf"), uploading("b.pdf")});
  EXPECT_EQ(inserted.size(), 2);
  // Only the first file has moved on, from 0 to 50 of 100, so one dataChanged for row 0 is
  // expected and none for the unchanged row.
  model.sync({uploading("a.pdf", 50), uploading("b.pdf")});
  ASSERT_EQ(changed.size(), 1);
  EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 0);
  EXPECT_DOUBLE_EQ(model.data(model.index(0), UploadsModel::ProgressRole).toDouble(), 0.5);
  UploadedFileEntity done = uploaded("b.pdf", "/user_uploads/1/b.pdf");
  // The finished upload takes over the id of the running one. The model matches rows by that id,
  // so the row changes in place instead of being removed and inserted again.
  done.localId = uploading("b.pdf").localId;
  model.sync({uploading("a.pdf", 50), done});
  EXPECT_EQ(changed.size(), 2);
  EXPECT_FALSE(model.data(model.index(1), UploadsModel::IsUploadingRole).toBool());
  // Dropping a.pdf removes its row alone. A model reset would give the same row count, which is
  // why the reset signal is counted as well.
  model.sync({done});
  EXPECT_EQ(removed.size(), 1);
  EXPECT_EQ(model.rowCount(), 1);
  EXPECT_EQ(reset.size(), 0);
}

}  // namespace
