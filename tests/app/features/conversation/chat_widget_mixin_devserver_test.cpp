// The composer behaviour over real conversation holders against the
// development server: drafts on leaving and switching, send, reply, quote,
// edit with links, mentions and paste.

#include "../../data/messages/messages_chain_fixture.h"

#include "features/conversation/chat_widget_mixin.h"
#include "data/drafts/datasources/drafts_remote_data_source_impl.h"
#include "data/drafts/repositories_impl/drafts_repository_impl.h"
#include "data/users/repositories_impl/users_repository_impl.h"
#include "domain/channels/usecases/channels_use_cases.h"
#include "domain/drafts/usecases/drafts_use_cases.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "domain/users/usecases/users_use_cases.h"
#include "features/channel_chat/channel_chat_cubit.h"
#include "features/chat/chat_cubit.h"
#include "features/drafts/drafts_cubit.h"
#include "features/drafts/local_draft_store.h"
#include "features/messages/messages_cubit.h"
#include "features/messages/messages_select_cubit.h"
#include "services/organizations/organization_switch_notice.h"
#include "support/requests_settled.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <QTest>
#include <utility>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::waitUntil;

namespace {

// Runs the composer, ChatWidgetMixin, over real cubits, use cases and repositories, and checks the
// outcome in the cubits' state and on the development server. SetUp builds a direct chat cubit and
// a channel cubit, with messages, selection and drafts cubits shared by the views of a test. A
// view is opened in a fixed order: load the conversation, set the target, open the draft. Drafts
// are saved in the background after a leave or a switch, so the tests wait for the state or the
// server before comparing. KeptDraftsTest adds a draft store on disk to the same setup.
class ComposerServerTest : public messages_testing::MessagesChainTest {
 protected:
  void SetUp() override {
    MessagesChainTest::SetUp();
    // The selected organization is global to the process, so its old value, which may be none, is
    // kept here and put back in TearDown for the tests that follow.
    saved = AppConstants::selectedOrganizationId;
    AppConstants::selectedOrganizationId = organizationId;
    users = std::make_shared<UsersRepositoryImpl>(std::make_shared<UsersRemoteDataSourceImpl>(client));
    draftsRepository = std::make_shared<DraftsRepositoryImpl>(std::make_shared<DraftsRemoteDataSourceImpl>(client));
    // The first argument, the polling, is null here, and the tests load the conversation again
    // after a send to find the new message.
    chat = std::make_unique<ChatCubit>(
        nullptr, std::make_shared<GetMessagesUseCase>(repository), std::make_shared<SendMessageUseCase>(repository),
        std::make_shared<UpdateMessagesFlagsUseCase>(repository), std::make_shared<GetUserByIdUseCase>(users),
        std::make_shared<GetUserPresenceUseCase>(users), std::make_shared<UploadFileUseCase>(repository),
        std::make_shared<UpdateMessageUseCase>(repository), std::make_shared<GetUsersUseCase>(users));
    channel = std::make_unique<ChannelChatCubit>(
        nullptr, std::make_shared<GetMessagesUseCase>(repository),
        std::make_shared<UpdateMessagesFlagsUseCase>(repository), std::make_shared<SendMessageUseCase>(repository),
        std::make_shared<GetChannelByIdUseCase>(users), std::make_shared<GetTopicsUseCase>(users),
        std::make_shared<UploadFileUseCase>(repository), std::make_shared<UpdateMessageUseCase>(repository),
        std::make_shared<GetUsersUseCase>(users), std::make_shared<GetChannelMembersUseCase>(users));
    messages = std::make_unique<MessagesCubit>(
        std::make_shared<GetMessagesUseCase>(repository),
        std::make_shared<AddEmojiReactionUseCase>(repository), std::make_shared<RemoveEmojiReactionUseCase>(repository),
        std::make_shared<UpdateMessagesFlagsUseCase>(repository), std::make_shared<DeleteMessageUseCase>(repository),
        std::make_shared<GetMessageByIdUseCase>(repository));
    drafts = std::make_unique<DraftsCubit>(
        std::make_shared<CreateDraftsUseCase>(draftsRepository), std::make_shared<GetDraftsUseCase>(draftsRepository),
        std::make_shared<DeleteDraftUseCase>(draftsRepository), std::make_shared<EditDraftUseCase>(draftsRepository));
  }
  void TearDown() override {
    chat->close();
    channel->close();
    AppConstants::selectedOrganizationId = saved;
    MessagesChainTest::TearDown();
  }

  // The mixin gets plain pointers to cubits the fixture owns, so a view must not outlive the test
  // body. Two views may stand over the same holder, as in the test where one chat is typed in and
  // another waits.
  std::unique_ptr<ChatWidgetMixin> mixinOver(QObject* holder) {
    auto mixin = std::make_unique<ChatWidgetMixin>();
    mixin->setMessagesCubit(messages.get());
    mixin->setMessagesSelectCubit(&select);
    mixin->setDraftsCubit(drafts.get());
    mixin->setHolder(holder);
    return mixin;
  }

  // A direct view opened as the views do: load, target, draft.
  std::unique_ptr<ChatWidgetMixin> openChat(QList<qint64> userIds) {
    await(chat->getInitialData(std::nullopt, me.userId, userIds));
    auto mixin = mixinOver(chat.get());
    mixin->setChatTarget(userIds, me.userId);
    mixin->openDraft();
    return mixin;
  }

  void type(ChatWidgetMixin& mixin, const QString& text) {
    // Both ends of the selection go to the end of the text, which leaves the cursor where real
    // typing would.
    mixin.messageController()->setValue(text, int(text.size()), int(text.size()));
  }

  // Asks the server anew instead of reading the drafts cubit, so a test can tell what was stored
  // from what the cubit holds. Gives the first match, or nothing.
  std::optional<DraftEntity> serverDraft(const std::function<bool(const DraftEntity&)>& match) {
    for (const DraftEntity& d : await(GetDraftsUseCase(draftsRepository).call()).drafts) {
      if (match(d)) return d;
    }
    return std::nullopt;
  }

  qsizetype serverDraftCount() { return await(GetDraftsUseCase(draftsRepository).call()).drafts.size(); }

  // Goes through the repository and past the drafts cubit, which therefore does not know the new
  // draft until getDrafts is called. That is how a draft made elsewhere is played.
  void createDraft(DraftType type, QList<qint64> to, const QString& topic, const QString& content) {
    DraftEntity d;
    d.type = type;
    d.to = std::move(to);
    d.topic = topic;
    d.content = content;
    CreateDraftsRequestEntity request{{d}};
    await(CreateDraftsUseCase(draftsRepository).call(std::move(request)));
  }

  std::optional<qint64> saved;
  std::shared_ptr<UsersRepositoryImpl> users;
  std::shared_ptr<DraftsRepositoryImpl> draftsRepository;
  std::unique_ptr<ChatCubit> chat;
  std::unique_ptr<ChannelChatCubit> channel;
  std::unique_ptr<MessagesCubit> messages;
  std::unique_ptr<DraftsCubit> drafts;
  MessagesSelectCubit select;
};

}  // namespace

TEST_F(ComposerServerTest, ADirectChatLeftWithTextFindsItsDraftAgain) {
  await(drafts->getDrafts());
  auto view = openChat({me.userId, 13});
  EXPECT_FALSE(view->hasDraft());
  type(*view, "see you");
  view->leaveDraft();
  ASSERT_TRUE(waitUntil([&] { return drafts->state().drafts.size() == 1; }));
  // The chat was opened with the own id and 13, but the draft is addressed to 13 alone. Only in
  // the self chat, further down, does the own id stand in the list.
  EXPECT_EQ(drafts->state().drafts[0].to, QList<qint64>{13});
  EXPECT_EQ(drafts->state().drafts[0].type, DraftType::private_);

  // Reopened: the text is back, and a changed text edits the same draft.
  view = openChat({me.userId, 13});
  EXPECT_TRUE(view->hasDraft());
  EXPECT_EQ(view->messageController()->text(), "see you");
  type(*view, "see you soon");
  view->leaveDraft();
  // value(0) gives an empty draft when the list is empty, so polling cannot run past its end.
  // Waiting for the pending id to clear lets the edit finish before the server is asked; a count
  // of 1 then means the old draft was edited and no second one made.
  ASSERT_TRUE(waitUntil([&] { return !drafts->pendingDraftId() && drafts->state().drafts.value(0).content == "see you soon"; }));
  EXPECT_EQ(serverDraftCount(), 1);

  // Emptied: the draft goes.
  view = openChat({me.userId, 13});
  view->messageController()->clear();
  view->leaveDraft();
  ASSERT_TRUE(waitUntil([&] { return drafts->state().drafts.isEmpty() && !drafts->pendingDraftId(); }));

  // Empty text saves nothing; the self chat saves under the own id.
  view = openChat({me.userId, 13});
  view->leaveDraft();
  view = openChat({me.userId});
  // A single space is text too: it is saved, and comes back untrimmed when the chat is reopened.
  // The list ends at one draft because the empty chat with 13, left just before, added none.
  type(*view, " ");
  view->leaveDraft();
  ASSERT_TRUE(waitUntil([&] { return drafts->state().drafts.size() == 1; }));
  EXPECT_EQ(drafts->state().drafts[0].to, QList<qint64>{me.userId});
  EXPECT_EQ(openChat({me.userId})->messageController()->text(), " ");

}

TEST_F(ComposerServerTest, TopicAndChannelSwitchesKeepEveryText) {
  // In a stream draft the list of recipients holds the channel id, here 1, and the topic stands
  // apart from it.
  createDraft(DraftType::stream, {1}, "C", "C text");
  await(drafts->getDrafts());
  await(channel->getInitialData(std::nullopt, 1, QString("A"), me.userId));
  auto view = mixinOver(channel.get());
  view->setChannel(1, QString("A"), me.userId);
  view->openDraft();
  EXPECT_FALSE(view->hasDraft());
  type(*view, "for A");

  // Switching to the place already open returns false and keeps what was typed. The switch to B
  // returns true, saves "for A" under topic A and empties the composer.
  EXPECT_FALSE(view->switchChannel(1, QString("A")));
  EXPECT_TRUE(view->switchChannel(1, QString("B")));
  EXPECT_TRUE(view->messageController()->text().isEmpty());
  ASSERT_TRUE(waitUntil([&] { return drafts->getDraftForChat(std::nullopt, 1, QString("A")).has_value(); }));
  EXPECT_EQ(drafts->getDraftForChat(std::nullopt, 1, QString("A"))->content, "for A");

  // A topic with a draft fills the composer; a change to it is kept on the next switch.
  view->switchChannel(1, QString("C"));
  EXPECT_EQ(view->messageController()->text(), "C text");
  type(*view, "C changed");
  // No topic means the whole of channel 2. "C changed" must be saved under topic C of channel 1,
  // the place being left, and must not follow into the new channel.
  view->switchChannel(2, std::nullopt);
  EXPECT_TRUE(view->messageController()->text().isEmpty());
  ASSERT_TRUE(waitUntil([&] {
    const auto c = drafts->getDraftForChat(std::nullopt, 1, QString("C"));
    return c && c->content == "C changed" && !drafts->pendingDraftId();
  }));

  // Another channel: the text is saved, not dropped, and the way back finds A's draft.
  type(*view, "in two");
  view->switchChannel(1, QString("A"));
  // Checked before any wait: the composer shows A's draft at once, even if the text from channel 2
  // is still being saved.
  EXPECT_EQ(view->messageController()->text(), "for A");
  ASSERT_TRUE(waitUntil([&] {
    const auto two = drafts->getDraftForChat(std::nullopt, 2, std::nullopt);
    // The draft of a whole channel is looked up with no topic but carries an empty one.
    return two && two->content == "in two" && two->topic.isEmpty();
  }));
  // One draft each for topic A, topic C and channel 2. The change to C edited the draft made at
  // the start; had it been saved as new, there would be four.
  EXPECT_EQ(serverDraftCount(), 3);
}

TEST_F(ComposerServerTest, SendsRepliesQuotesAndEditsKeepingWebLinks) {
  auto view = openChat({me.userId, 13});
  PlatformFile pdf;
  pdf.name = "report.pdf";
  pdf.bytes = QByteArray("%PDF-1.4 tiny");
  pdf.size = pdf.bytes->size();
  // The upload must be finished before the send, since a running upload adds no link to the text.
  await(chat->uploadFilesCommon({pdf}));
  type(*view, "see [docs](https://example.test/docs)");
  EXPECT_TRUE(view->canSend());
  await(view->sendMessage({}));
  EXPECT_TRUE(chat->state().uploadedFiles.isEmpty());
  await(chat->getInitialData(std::nullopt, me.userId, {me.userId, 13}));
  ASSERT_FALSE(chat->state().messages.isEmpty());
  const qint64 sent = chat->state().messages.last().id;

  // The last own message goes into the composer: the upload as an attachment, the web link as text.
  await(view->editLastMessage());
  ASSERT_TRUE(view->isEditing());
  EXPECT_EQ(view->editingMessage()->id, sent);
  EXPECT_EQ(view->messageController()->text(), "see [docs](https://example.test/docs)");
  ASSERT_EQ(chat->state().editingAttachments.size(), 1);
  EXPECT_EQ(chat->state().editingAttachments[0].fileName, "report.pdf");
  // Changes the body alone. The link to report.pdf is not part of the composer's text at this
  // point, so submitEdit has to add it back from the attachments under edit; the raw message read
  // below must hold both.
  type(*view, "see [docs](https://example.test/docs) now");
  await(view->submitEdit());
  EXPECT_FALSE(view->isEditing());
  EXPECT_TRUE(view->messageController()->text().isEmpty());
  const QString raw = await(messages->getMessageById(sent)).content;
  EXPECT_TRUE(raw.contains("see [docs](https://example.test/docs) now")) << raw.toStdString();
  EXPECT_TRUE(raw.contains("[report.pdf](/user_uploads/")) << raw.toStdString();

  // Leaving while editing touches no draft.
  await(drafts->getDrafts());
  // The composer now holds the text of a sent message. If leaving saved it, that text would come
  // back as a draft of the chat; the count of 0 at the end of the test shows that none was made.
  await(view->onTapEditMessage(sent));
  view->leaveDraft();
  view->onCancelEdit();
  EXPECT_FALSE(view->isEditing());
  EXPECT_FALSE(chat->isEdited());

  // A reply waits in the forward list; a quote goes under the text.
  await(view->onTapQuote(sent));
  ASSERT_TRUE(waitUntil([&] { return select.selectedCount() == 1; }));
  EXPECT_EQ(view->forwardCount(), 1);
  // The banner names the reply, its sender and the message's first line.
  const QVariantMap preview = view->forwardPreview();
  EXPECT_TRUE(preview["isReply"].toBool());
  EXPECT_FALSE(preview["senderName"].toString().isEmpty());
  EXPECT_TRUE(preview["text"].toString().startsWith("[report.pdf](/user_uploads/")) << preview["text"].toString().toStdString();
  type(*view, "above");
  await(view->onTapQuote(sent, QString("docs")));
  // The quote begins on a new line under "above", with a mention of the sender first. Only the
  // words passed in, "docs", go into the quote block, not the whole message.
  ASSERT_TRUE(waitUntil([&] { return view->messageController()->text().startsWith("above\n@_**"); }));
  EXPECT_TRUE(view->messageController()->text().endsWith("** [писал/а]:\n```quote\ndocs\n```\n"));
  EXPECT_FALSE(chat->isMessagePending());
  EXPECT_EQ(serverDraftCount(), 0);
}

// Reply from select mode: the banner says Reply from the moment select mode ends,
// while the messages still load, and after.
TEST_F(ComposerServerTest, AReplyFromSelectModeNeverReadsAsAForward) {
  auto view = openChat({me.userId, 13});
  type(*view, "to be answered");
  await(view->sendMessage({}));
  await(chat->getInitialData(std::nullopt, me.userId, {me.userId, 13}));
  ASSERT_FALSE(chat->state().messages.isEmpty());
  const MessageEntity sent = chat->state().messages.last();
  select.setSelectMode(true, sent);

  // The task runs as far as its first wait as soon as it is called. Select mode has therefore
  // ended and the banner is filled before anything is awaited, and the next three checks look at
  // that moment.
  auto replying = view->replyMultiMessages({sent.id});
  EXPECT_FALSE(select.isSelectMode());
  EXPECT_EQ(view->forwardCount(), 1);
  EXPECT_TRUE(view->forwardPreview()["isReply"].toBool()) << "read as a forward while loading";
  await(std::move(replying));
  EXPECT_EQ(view->forwardCount(), 1);
  EXPECT_TRUE(view->forwardPreview()["isReply"].toBool());
}

// Closed or selected anew while its messages load, a reply from select mode is not
// put back; asked again meanwhile, it waits as a reply.
TEST_F(ComposerServerTest, AReplyLeftWhileItLoadsIsNotPutBack) {
  auto view = openChat({me.userId, 13});
  type(*view, "to be answered");
  await(view->sendMessage({}));
  await(chat->getInitialData(std::nullopt, me.userId, {me.userId, 13}));
  ASSERT_FALSE(chat->state().messages.isEmpty());
  const MessageEntity sent = chat->state().messages.last();
  // Keeps the task of the second reply, so that the loop can await it after the first one.
  std::optional<QCoro::Task<>> again;
  struct Case {
    const char* meanwhile;
    std::function<void()> act;
    bool selectMode;
    int forwardCount;
  };
  const Case cases[] = {
      {"the reply bar's close", [&] { view->clearForwardMessages(); }, false, 0},
      {"select mode again", [&] { select.setSelectMode(true, sent); }, true, 0},
      {"the same reply again", [&] { again = view->replyMultiMessages({sent.id}); }, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meanwhile);
    select.setSelectMode(true, sent);
    auto replying = view->replyMultiMessages({sent.id});
    // The action of the row has to fall into the time of loading. Were the task finished already,
    // the row would pass or fail without testing that.
    ASSERT_FALSE(replying.isReady());
    ASSERT_EQ(view->forwardCount(), 1);
    c.act();
    await(std::move(replying));
    // The exchange leaves the optional empty, so no later row awaits a task that was already moved
    // from. The same message asked for twice must still count once.
    if (again) await(std::move(*std::exchange(again, std::nullopt)));
    EXPECT_EQ(select.isSelectMode(), c.selectMode);
    EXPECT_EQ(view->forwardCount(), c.forwardCount);
    EXPECT_EQ(view->forwardPreview()["isReply"].toBool(), c.forwardCount > 0);
    // The selection cubit is shared by the rows, so what one row leaves in the forward list is
    // cleared before the next begins.
    select.clearForwardMessages();
  }
}

TEST_F(ComposerServerTest, MentionsListMembersFirstFromOneFetch) {
  auto view = openChat({me.userId, 13});
  // Forgets the requests made while the chat was opened, so that the counts below belong to the
  // mentions alone.
  server().clearRequests();
  type(*view, "hi @");
  type(*view, "hi @a");
  type(*view, "hi @an");
  // Back to the bare @, which matches everyone. The four texts follow each other without a wait
  // and must share one request for the users; the two members of the chat then head the list.
  type(*view, "hi @");
  ASSERT_TRUE(waitUntil([&] { return !chat->isSuggestionsPending() && chat->state().filteredSuggestedMentions.size() > 2; }));
  const auto& all = chat->state().filteredSuggestedMentions;
  EXPECT_EQ(all[0].userId, me.userId);
  EXPECT_EQ(all[1].userId, 13);
  EXPECT_EQ(view->mentions()->count(), all.size());
  EXPECT_EQ(requestsTo("/api/v1/users").size(), 1);

  type(*view, "hi @AN");
  // Case does not matter and the match may lie inside a name: "AN" is found in Ivanova and in
  // Dane.
  ASSERT_TRUE(waitUntil([&] { return chat->state().filteredSuggestedMentions.size() == 2; }));
  QStringList names;
  for (const auto& u : chat->state().filteredSuggestedMentions) names.append(u.fullName);
  EXPECT_EQ(names, (QStringList{"Desdemona Ivanova", "Hamlet Dane"}));
  EXPECT_TRUE(view->mentionsActive());
  view->onMentionSelected("Hamlet Dane");
  // The mention takes the place of the typed "@AN" and ends with a space, while "hi " before it
  // stays. The user list is not fetched again for this or for the filtering before it.
  EXPECT_EQ(view->messageController()->text(), "hi @**Hamlet Dane** ");
  EXPECT_FALSE(chat->showMentionPopup());
  EXPECT_EQ(requestsTo("/api/v1/users").size(), 1);

  // A space goes on filtering the name; a text no name holds closes the list.
  type(*view, "hi @hamlet d");
  ASSERT_TRUE(waitUntil([&] { return !chat->isSuggestionsPending() && chat->state().filteredSuggestedMentions.size() == 1; }));
  EXPECT_TRUE(view->mentionsActive());
  // "hamlet d" still fits Hamlet Dane, but "hamlet dx" fits nobody, so the popup has to close by
  // itself.
  type(*view, "hi @hamlet dx");
  ASSERT_TRUE(waitUntil([&] { return !chat->showMentionPopup(); }));
  EXPECT_FALSE(view->mentionPopupShown());
}

TEST_F(ComposerServerTest, PastedFilesGoToTheImageOrTheFileUpload) {
  auto view = openChat({me.userId, 13});
  // The extension decides the kind, and its case does not matter: photo.PNG is an image. A name
  // that ends in a dot and a name without one both lack an extension and go up as files.
  const QList<std::pair<QString, UploadFileType>> cases{
      {"photo.PNG", UploadFileType::image}, {"archive.", UploadFileType::file}, {"README", UploadFileType::file}};
  for (const auto& [name, kind] : cases) {
    PasteCapture captured;
    captured.kind = PasteCapture::Kind::document;
    captured.file.name = name;
    captured.file.bytes = QByteArray("data of ") + name.toUtf8();
    captured.file.size = captured.file.bytes->size();
    view->handleCaptured(captured);
  }
  ASSERT_TRUE(waitUntil([&] {
    const auto& files = chat->state().uploadedFiles;
    // A running upload is already in the list but is another type in the variant, so the size
    // alone would end the wait too early.
    return files.size() == 3 && std::all_of(files.begin(), files.end(), [](const UploadFile& f) {
             return std::holds_alternative<UploadedFileEntity>(f);
           });
  }));
  for (const auto& [name, kind] : cases) {
    const auto& files = chat->state().uploadedFiles;
    // Looked up by name, since this test asks nothing about the order of the uploads; the next one
    // does.
    const auto it = std::find_if(files.begin(), files.end(), [&](const UploadFile& f) { return uploadBase(f).fileName == name; });
    ASSERT_NE(it, files.end()) << name.toStdString();
    EXPECT_EQ(uploadBase(*it).type, kind) << name.toStdString();
  }
}

// Files copied together in a file manager (their addresses and their paths as
// text) and pasted with the composer's paste: each becomes its own tile, in the
// clipboard's order, holding its own bytes; the text is not pasted.
TEST_F(ComposerServerTest, EveryPastedFileIsAttachedInTheClipboardsOrder) {
  auto view = openChat({me.userId, 13});
  view->setPasteCaptureService(std::make_shared<PasteCaptureService>(std::make_shared<QtSystemClipboard>()));
  // HTTP Basic credentials of the test user, the email and the API key joined by a colon and
  // encoded in base64, used to fetch each uploaded file back.
  const QByteArray authorization = "Basic " + (me.email + ":" + me.apiKey).toUtf8().toBase64();
  QTemporaryDir folder;
  const struct {
    const char* name;
    QList<std::pair<QString, UploadFileType>> files;
  } rows[] = {
      {"two documents", {{"plan.pdf", UploadFileType::file}, {"notes.txt", UploadFileType::file}}},
      {"two pictures", {{"first.png", UploadFileType::image}, {"second.jpg", UploadFileType::image}}},
      {"a picture and a document", {{"photo.png", UploadFileType::image}, {"report.docx", UploadFileType::file}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QList<QUrl> urls;
    QStringList paths;
    for (const auto& [name, type] : row.files) {
      QFile file(folder.filePath(name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      // The content carries the file's name, so bytes that ended up under another tile would be
      // noticed.
      file.write("bytes of " + name.toUtf8());
      file.close();
      urls.append(QUrl::fromLocalFile(file.fileName()));
      paths.append(file.fileName());
    }
    // The clipboard takes ownership of the object in setMimeData, so it is made with new and not
    // deleted here.
    auto* copied = new QMimeData;
    copied->setUrls(urls);
    copied->setText(paths.join('\n'));
    QGuiApplication::clipboard()->setMimeData(copied);

    view->paste();
    QList<UploadFile> files;
    ASSERT_TRUE(waitUntil([&] {
      // Keeps a copy of the list as last seen. The checks use it, and the removal loop can walk
      // over it while the state's own list shrinks.
      files = chat->state().uploadedFiles;
      return files.size() == row.files.size() && std::all_of(files.begin(), files.end(), [](const UploadFile& f) {
               return std::holds_alternative<UploadedFileEntity>(f);
             });
    })) << files.size() << " tiles";
    for (qsizetype i = 0; i < row.files.size(); ++i) {
      const auto& uploaded = std::get<UploadedFileEntity>(files[i]);
      EXPECT_EQ(uploaded.fileName, row.files[i].first);
      EXPECT_EQ(uploaded.type, row.files[i].second) << uploaded.fileName.toStdString();
      EXPECT_EQ(server().call("GET", uploaded.url, {}, authorization).body, "bytes of " + uploaded.fileName.toUtf8());
    }
    EXPECT_TRUE(view->messageController()->text().isEmpty());
    // The cubit is the same for every row, so its tiles are removed by local id; otherwise the
    // next row would wait for two files and find more.
    for (const UploadFile& f : files) chat->removeUploadedFileCommon(uploadBase(f).localId);
    ASSERT_TRUE(chat->state().uploadedFiles.isEmpty());
  }
}

namespace {

// The composer's text on this computer and on the server when the organization
// changes, the application quits, or the drafts list comes after the first keys.
class KeptDraftsTest : public ComposerServerTest {
 protected:
  // Opens like openChat, with the store on disk set before the target and the draft, so that it is
  // in place when the draft is opened.
  std::unique_ptr<ChatWidgetMixin> openKept(QList<qint64> userIds) {
    await(chat->getInitialData(std::nullopt, me.userId, userIds));
    auto mixin = mixinOver(chat.get());
    mixin->setLocalDraftStore(local);
    mixin->setChatTarget(userIds, me.userId);
    mixin->openDraft();
    return mixin;
  }
  // Reads the file through a new store, so the text must really be on disk and not just in the
  // memory of the store the views use. The key joins the server, the own user id and the other
  // person's id.
  std::optional<QString> localText(qint64 userId) {
    return LocalDraftStore(folder.filePath("local_drafts.ini")).text({server().baseUrl(), me.userId}, LocalDraftStore::directKey({userId}));
  }
  // The recipient list must equal the one id exactly, so a draft to a group that includes this
  // user is not taken for it.
  std::optional<QString> serverText(qint64 userId) {
    const auto found = serverDraft([&](const DraftEntity& d) { return d.to == QList<qint64>{userId}; });
    return found ? std::optional<QString>(found->content) : std::nullopt;
  }

  std::shared_ptr<LocalDraftStore> local = std::make_shared<LocalDraftStore>(folder.filePath("local_drafts.ini"));
};

}  // namespace

TEST_F(KeptDraftsTest, AnOrganizationSwitchSavesTheTextWhereItWasWritten) {
  await(drafts->getDrafts());
  auto view = openKept({me.userId, 13});
  type(*view, "half a thought");
  // Sent while the old organization is still selected, as the name says: the view has to save its
  // text now, under the place it was written for.
  Q_EMIT OrganizationSwitchNotice::instance().aboutToSwitch();
  const auto own = AppConstants::selectedOrganizationId;
  // Stands for the switch itself. Adding 100 gives an id that differs from the one the text
  // belongs to.
  AppConstants::selectedOrganizationId = own.value_or(0) + 100;
  EXPECT_EQ(localText(13), "half a thought");
  // Leaving in the other organization sends nothing more.
  view.reset();
  AppConstants::selectedOrganizationId = own;
  ASSERT_TRUE(waitUntil([&] { return serverText(13) == "half a thought"; }));
  // The draft has arrived, but another request could still be on its way. The count is taken once
  // nothing is running, so a late duplicate is not missed.
  ASSERT_TRUE(testing_support::requestsSettled());
  EXPECT_EQ(serverDraftCount(), 1);
}

TEST_F(KeptDraftsTest, QuittingKeepsTheTextOnDiskAtOnce) {
  await(drafts->getDrafts());
  auto view = openKept({me.userId, 13});
  type(*view, "first line");
  // A pause in typing keeps it, before anything is left.
  ASSERT_TRUE(waitUntil([&] { return localText(13) == "first line"; }, std::chrono::seconds(10)));
  // The pause writes to the disk only; the server gets the text when the chat is left or the
  // application quits.
  EXPECT_FALSE(serverText(13));
  type(*view, "first line and more");
  // Raises the quit signal without ending the application. The direct connection runs the slots
  // before the call returns, so the next line can expect the new text on disk without waiting.
  ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
  EXPECT_EQ(localText(13), "first line and more");
  // The view's own leave step as its page goes: still one draft.
  view->leaveDraft();
  ASSERT_TRUE(waitUntil([&] { return serverText(13) == "first line and more"; }));
  ASSERT_TRUE(testing_support::requestsSettled());
  EXPECT_EQ(serverDraftCount(), 1);
  // The server has it: the copy on this computer is gone.
  EXPECT_TRUE(waitUntil([&] { return !localText(13); }));

  // The next start shows the kept text.
  view.reset();
  view = openKept({me.userId, 13});
  EXPECT_EQ(view->messageController()->text(), "first line and more");
}

TEST_F(KeptDraftsTest, TextTypedBeforeTheDraftsLoadWinsAndNothingIsDropped) {
  createDraft(DraftType::private_, {13}, "", "old words");
  createDraft(DraftType::private_, {9}, "", "untouched");
  // The drafts cubit has loaded nothing yet, so both views open empty although the server has a
  // draft for each.
  auto typed = openKept({me.userId, 13});
  auto waiting = openKept({me.userId, 9});
  EXPECT_TRUE(typed->messageController()->text().isEmpty());
  type(*typed, "new words");
  // The list arrives while both views are open. The typed view keeps its words but now knows the
  // draft it belongs to, while the untouched one is filled from the server.
  await(drafts->getDrafts());
  EXPECT_EQ(typed->messageController()->text(), "new words");
  EXPECT_TRUE(typed->hasDraft());
  EXPECT_EQ(waiting->messageController()->text(), "untouched");

  typed->leaveDraft();
  waiting->leaveDraft();
  // "new words" replaces "old words" in the draft that was there, so the count below stays at 2.
  // The view that was only filled must send back nothing different.
  ASSERT_TRUE(waitUntil([&] { return serverText(13) == "new words" && !drafts->pendingDraftId(); }));
  EXPECT_EQ(serverText(9), "untouched");
  EXPECT_EQ(serverDraftCount(), 2);
  EXPECT_TRUE(waitUntil([&] { return !localText(13) && !localText(9); }));
}

// The draft edited or deleted elsewhere after the chat was left: the newer
// edit shows when the chat opens again, and leaving keeps it as it is.
TEST_F(KeptDraftsTest, TheNewerEditOfADraftWinsAndADeletedOneStaysDeleted) {
  await(drafts->getDrafts());
  auto view = openKept({me.userId, 13});
  type(*view, "mine");
  view->leaveDraft();
  ASSERT_TRUE(waitUntil([&] { return serverText(13) == "mine" && !localText(13); }));
  // Looks the id up when called, not when the row is written. The draft must exist at that moment,
  // so deleting it has to be the last row.
  const auto draftId = [&] { return *drafts->getDraftForChat(QList<qint64>{13})->id; };

  // The rows build on each other: each finds the draft as the one before left it, and acts on it
  // while no view is open.
  struct Case {
    const char* what;
    std::function<void()> act;
    QString shown;
  };
  const QList<Case> cases{
      {"edited on the Drafts screen", [&] { await(drafts->editDraft(draftId(), "edited there")); }, "edited there"},
      {"edited on another device",
       [&] {
         DraftEntity changed = *drafts->getDraftForChat(QList<qint64>{13});
         changed.content = "from the phone";
         // Changes the draft on the server past the drafts cubit, as another device would. The
         // cubit learns of it from the getDrafts that follows.
         await(EditDraftUseCase(draftsRepository).call(EditDraftRequestEntity{draftId(), changed}));
         await(drafts->getDrafts());
       },
       "from the phone"},
      {"deleted on the Drafts screen", [&] { await(drafts->deleteDraft(draftId())); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view.reset();
    c.act();
    view = openKept({me.userId, 13});
    EXPECT_EQ(view->messageController()->text(), c.shown);
    // Nothing was typed since opening, so leaving must neither bring back "mine" nor create the
    // deleted draft again.
    view->leaveDraft();
    const std::optional<QString> kept = c.shown.isEmpty() ? std::nullopt : std::optional<QString>(c.shown);
    EXPECT_TRUE(waitUntil([&] { return serverText(13) == kept && !localText(13); }));
    EXPECT_TRUE(testing_support::requestsSettled());  // a second draft would be made by now
    // Asked again after the requests have settled, because the wait above may have been met before
    // a late save changed the draft.
    EXPECT_EQ(serverText(13), kept);
    EXPECT_EQ(serverDraftCount(), c.shown.isEmpty() ? 0 : 1);
    EXPECT_FALSE(localText(13));
  }
}

// A draft sent from its chat leaves the drafts list at once, so the badge follows.
TEST_F(KeptDraftsTest, ASentDraftLeavesTheDraftsList) {
  createDraft(DraftType::private_, {13}, "", "ready to go");
  await(drafts->getDrafts());
  auto view = openKept({me.userId, 13});
  ASSERT_EQ(view->messageController()->text(), "ready to go");
  await(view->sendMessage({}));
  // The list empties without another getDrafts, so the send itself must take the draft out. The
  // server and the disk must then hold no copy either, or the sent text would return when the chat
  // is next opened.
  ASSERT_TRUE(waitUntil([&] { return drafts->isEmpty(); }));
  EXPECT_FALSE(view->hasDraft());
  EXPECT_EQ(serverDraftCount(), 0);
  EXPECT_FALSE(localText(13));
}
