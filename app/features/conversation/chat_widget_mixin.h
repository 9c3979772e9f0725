#pragma once

#include "core/widgets/message/composer/chat_text_editing_controller.h"
#include "core/widgets/message/composer/mention_suggestions_state.h"
#include "domain/messages/entities/message_entity.h"
#include "domain/messages/entities/platform_file.h"
#include "domain/drafts/entities/draft_entity.h"
#include "features/drafts/local_draft_store.h"
#include "services/paste/paste_capture_service.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <utility>
#include <optional>

class ChannelChatCubit;
class ChatCubit;
class ChatCubitMixin;
class DraftsCubit;
class MessagesCubit;
class MessagesSelectCubit;
class OrganizationsCubit;
class RealTimeConnection;
class SendAttempt;

// The composer behaviour of a conversation view, made by the view over its
// holder (ChatCubit or ChannelChatCubit): the composer's text, sending with
// forwarded messages, replies and quotes, editing, mentions, paste, the
// draft of the open conversation, call links and the focused message.
// QML binds the properties and calls the actions; focusRequested asks the
// composer's field for the keyboard focus.
class ChatWidgetMixin : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* holder READ holder WRITE setHolder NOTIFY holderChanged)
  Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)
  Q_PROPERTY(ChatTextEditingController* messageController READ messageController CONSTANT)
  Q_PROPERTY(QString currentText READ currentText NOTIFY currentTextChanged)
  Q_PROPERTY(bool isEditing READ isEditing NOTIFY editingChanged)
  Q_PROPERTY(QVariant editingMessage READ editingMessageValue NOTIFY editingChanged)
  Q_PROPERTY(QString editingMessageContent READ editingMessageContent NOTIFY editingChanged)
  Q_PROPERTY(bool isDropOver READ isDropOver WRITE setIsDropOver NOTIFY isDropOverChanged)
  Q_PROPERTY(QVariant focusedMessageId READ focusedMessageIdValue NOTIFY focusedMessageIdChanged)
  Q_PROPERTY(bool canSend READ canSend NOTIFY composerStateChanged)
  Q_PROPERTY(bool canSubmitEdit READ canSubmitEdit NOTIFY composerStateChanged)
  Q_PROPERTY(bool isSending READ isSending NOTIFY composerStateChanged)
  Q_PROPERTY(int forwardCount READ forwardCount NOTIFY composerStateChanged)
  // The waiting messages as the composer's banner names them: {isReply, senderName, text}
  // (sender and text of the first message).
  Q_PROPERTY(QVariantMap forwardPreview READ forwardPreview NOTIFY composerStateChanged)
  Q_PROPERTY(bool mentionPopupShown READ mentionPopupShown NOTIFY mentionsChanged)
  Q_PROPERTY(bool mentionsActive READ mentionsActive NOTIFY mentionsChanged)
  Q_PROPERTY(bool hasSuggestions READ hasSuggestions NOTIFY mentionsChanged)
  Q_PROPERTY(bool isSuggestionsPending READ isSuggestionsPending NOTIFY mentionsChanged)
  Q_PROPERTY(MentionListModel* mentions READ mentions CONSTANT)
  Q_PROPERTY(bool hasDraft READ hasDraft NOTIFY draftChanged)
  // The text could be kept neither on this computer nor on the server.
  Q_PROPERTY(bool textUnkept READ textUnkept NOTIFY unkeptChanged)

 public:
  static constexpr int kFocusedMessageMs = 2000;

  explicit ChatWidgetMixin(QObject* parent = nullptr);
  ~ChatWidgetMixin() override;

  // The holders it works with; the application's own unless set.
  void setMessagesCubit(MessagesCubit* cubit);
  void setMessagesSelectCubit(MessagesSelectCubit* cubit);
  void setDraftsCubit(DraftsCubit* cubit);
  void setOrganizationsCubit(OrganizationsCubit* cubit);
  void setPasteCaptureService(std::shared_ptr<PasteCaptureService> service) { paste_ = std::move(service); }
  void setLocalDraftStore(std::shared_ptr<LocalDraftStore> store) { localDrafts_ = std::move(store); }

  QObject* holder() const { return holder_; }
  void setHolder(QObject* holder);
  QQuickItem* view() const { return view_; }
  void setView(QQuickItem* view);
  ChatTextEditingController* messageController() { return &controller_; }
  QString currentText() const { return currentText_; }
  bool isEditing() const { return editingMessage_.has_value(); }
  const std::optional<MessageEntity>& editingMessage() const { return editingMessage_; }
  QVariant editingMessageValue() const;
  QString editingMessageContent() const { return editingMessage_ ? editingMessage_->content : QString(); }
  bool isDropOver() const { return isDropOver_; }
  void setIsDropOver(bool value);
  std::optional<qint64> focusedMessageId() const { return focusedMessageId_; }
  QVariant focusedMessageIdValue() const;
  bool canSend() const;
  bool canSubmitEdit() const;
  // A send, forward or link send of this conversation is running.
  bool isSending() const;
  // The holder has this composer's conversation open: only then may it send.
  bool holderShowsTarget() const;
  int forwardCount() const;
  // The waiting messages came from a reply, not from the forward dialog.
  bool forwardIsReply() const;
  QVariantMap forwardPreview() const;
  bool mentionPopupShown() const;
  bool mentionsActive() const;
  bool hasSuggestions() const;
  bool isSuggestionsPending() const;
  MentionListModel* mentions() { return &mentions_; }
  bool hasDraft() const { return hasDraft_; }
  bool textUnkept() const { return unkept_; }
  // Whether some composer holds, or some conversation left, a text kept nowhere.
  static bool hasUnkeptText();
  // The window's close: refused once, with a word, while a text is kept nowhere.
  static bool allowClose();
  // The window's close: refused once, with a word naming them, while files are
  // still uploading (they are not kept over a quit).
  static bool allowCloseWithUploads();
  // The window's close guard: both of the above.
  static bool allowQuit();
  // The program is closing: every message still on its way, or not yet confirmed
  // by its server, is kept on this computer with its conversation's text, to be
  // checked against the server when the conversation opens again.
  static void keepSentOnQuit();
  const std::optional<DraftEntity>& draft() const { return draft_; }

  // The conversation the composer writes to. The own id leaves the direct
  // draft's ids; with the own id alone it is the self chat.
  Q_INVOKABLE void setChatTarget(const QVariantList& userIds, qint64 myUserId);
  void setChatTarget(QList<qint64> userIds, qint64 myUserId);
  // topicName: a text, or null for the whole channel.
  Q_INVOKABLE void setChannelTarget(qint64 channelId, const QVariant& topicName, qint64 myUserId = -1);
  void setChannel(qint64 channelId, std::optional<QString> topicName, qint64 myUserId = -1);
  // The ids a direct draft of this conversation is saved and found under.
  QList<qint64> draftUserIds() const;

  // Send: the forwarded blocks, a line break, the taken text, to the
  // composer's own conversation. Nothing while a send runs (said in a notice)
  // or while the holder has another conversation open. A failure puts the text
  // back above what was typed since and shows the error; never fails. A send
  // the server has not confirmed may still be posted, or may have been: its
  // text is not sent again while its request is open (said in a notice), and
  // after that only once the server says it does not have it. Once the server
  // has it, the text leaves the conversation's composer and drafts, wherever
  // the user is by then.
  QCoro::Task<> sendMessage(QList<MessageEntity> forwarded);
  QCoro::Task<> onTapQuote(qint64 messageId, std::optional<QString> quote = std::nullopt);
  QCoro::Task<> replyMultiMessages(QList<qint64> messageIds);
  Q_INVOKABLE void insertQuoteAndFocus(const QString& quote);
  // Fails when the message cannot be loaded; the composer is then unchanged.
  QCoro::Task<> onTapEditMessage(qint64 messageId);
  // Fails with the update's failure; the edit then stays open.
  QCoro::Task<> submitEdit();
  Q_INVOKABLE void onCancelEdit();
  // The newest loaded message of the own user, edited; none: nothing.
  QCoro::Task<> editLastMessage();
  Q_INVOKABLE void onMentionSelected(const QString& fullName);
  void handleCaptured(const PasteCapture& captured);
  QCoro::Task<> onPasteFiles(QList<PlatformFile> files);
  QCoro::Task<> onPasteImage(QList<PlatformFile> files);
  QCoro::Task<> pasteNow();
  // Empty content saves nothing.
  QCoro::Task<> saveDraft(QString content, DraftType type, QList<qint64> recipientIds,
                          std::optional<QString> topic = std::nullopt);
  QCoro::Task<> updateDraft(qint64 draftId, QString content);
  // Opening: the conversation's text kept on this computer, else its server
  // draft, goes into the composer. Before the drafts list has loaded, the
  // server draft is looked up when it arrives: what was typed meanwhile stays
  // and later replaces that draft; an untouched composer takes its text.
  Q_INVOKABLE void openDraft();
  // Leaving: unless editing, keeps the text on this computer at once, then
  // edits the found draft with it, else saves it. Runs too just before another
  // organization is selected and when the application quits.
  Q_INVOKABLE void leaveDraft();
  // The text is kept on this computer after this pause in typing.
  static constexpr int kLocalDraftPauseMs = 1000;
  // Another topic or channel in the same view: the old target's leave step,
  // the composer emptied, the new target's draft looked up. Same target: false.
  Q_INVOKABLE bool switchChannelTarget(qint64 channelId, const QVariant& topicName);
  bool switchChannel(qint64 channelId, std::optional<QString> topicName);
  // The open topic itself moved there (renamed, or to another channel): the
  // text and the edit stay, and the text is kept under the new name.
  void followChannel(qint64 channelId, std::optional<QString> topicName);
  // The link of a new call on the organization's meeting server; "" without one.
  Q_INVOKABLE QString createCall();
  // A new room on this meeting server; "" without an http or https server.
  static QString callLink(const std::optional<QString>& meetingUrl);
  // Sends a call link as a message of its own, without the composer's
  // attachments; a failure shows as the error snack bar.
  QCoro::Task<> sendCallLink(QString link);
  Q_INVOKABLE void onTextChanged();
  Q_INVOKABLE void mentionListener();
  Q_INVOKABLE void focusOnInit() { Q_EMIT focusRequested(); }
  // Marks the message for 2 s; none clears it.
  void setFocusedMessage(std::optional<qint64> messageId);
  Q_INVOKABLE void setFocusedMessage(const QVariant& messageId);
  // Files picked or dropped: images to the image upload, the rest to the file upload.
  Q_INVOKABLE void uploadUrls(const QList<QUrl>& urls);

  // The views' entries; failures end here.
  Q_INVOKABLE void send();
  Q_INVOKABLE void reply(qint64 messageId, const QString& quote = QString());
  Q_INVOKABLE void replyMessages(const QVariantList& messageIds);
  Q_INVOKABLE void editMessage(qint64 messageId);
  // Submit; an HTTP error shows in a snack bar; focus returns in every case.
  Q_INVOKABLE void submit();
  Q_INVOKABLE void editLast();
  Q_INVOKABLE void paste();
  Q_INVOKABLE void clearForwardMessages();
  Q_INVOKABLE void sendCall(const QString& link);

 Q_SIGNALS:
  void holderChanged();
  void viewChanged();
  void currentTextChanged();
  void editingChanged();
  void isDropOverChanged();
  void focusedMessageIdChanged();
  void composerStateChanged();
  void mentionsChanged();
  void draftChanged();
  void unkeptChanged();
  void focusRequested();
  // Text from the clipboard, for the composer's field to take as if typed.
  void textPasted(const QString& text);
  // A send or submit failed with this text (also shown in a snack bar).
  void errorShown(const QString& text);
  // A short notice shown in a snack bar.
  void noticeShown(const QString& text);

 private:
  enum class Target { none, chat, channel };

  ChatCubit* chat() const;
  ChannelChatCubit* channel() const;
  ChatCubitMixin* mixin() const;
  MessagesCubit* messagesCubit();
  MessagesSelectCubit* selectCubit();
  DraftsCubit* draftsCubit();
  OrganizationsCubit* organizationsCubit();
  // The holder shows pending while the mark lives; a running send keeps its own.
  std::shared_ptr<void> markPending();
  void onHolderState();
  // A message of the organization was deleted: messages waiting to be quoted go with it.
  void onMessageDeleted(qint64 messageId);
  void setEditing(std::optional<MessageEntity> message);
  // The edit ended: what was typed before it, and its files, are back in the composer.
  void giveBackAside();
  // The holder's name of the composer's conversation.
  QString holderKey() const;
  // In a red snack bar above the composer; `textKept`: the failed text is in the
  // composer or its draft, and a send not answered in time says so in plain words.
  void showError(std::exception_ptr error, bool textKept = true);
  // The leave step for the current target with this text.
  void leaveWith(const QString& text);
  void lookUpDraft();
  // The conversation's copy on this computer: none when the server's draft has
  // the same text (then the copy is removed); above the server's draft when that
  // changed since the copy was typed over it.
  std::optional<QString> localCopy();
  // The drafts list has loaded after the conversation opened.
  void onDraftsLoaded();
  LocalDraftStore* localDrafts();
  // The conversation's key in the local store; "" without a target.
  QString localKey() const;
  // The conversation's organization and key: the owner of its replies.
  QString ownerKey() const;
  // Writes the composer's text to the local store now; false when it could not.
  bool keepLocally(const QString& text);
  // The pause in typing: kept locally, else on the server, else the user is told.
  void keepTyped();
  QCoro::Task<> checkKeptOnServer(QString text);
  // The conversation's server draft as the drafts list has it now.
  void refreshDraft();
  void setUnkept(bool unkept);
  LocalDraftStore::Owner localOwner() const;
  // The mark of the server draft the composer's text is typed over.
  std::optional<QString> localBase();
  // Texts left kept nowhere in this run, by owner and conversation.
  static QHash<QString, QString>& unkeptTexts();
  static int& unkeptCount();
  static bool& closeWarned();
  static QString unkeptKey(const LocalDraftStore::Owner& owner, const QString& key);
  // To the composer's target: the chat's users, or its channel and topic.
  QCoro::Task<> runSend(QString content, bool withUploads, std::shared_ptr<SendAttempt> attempt = nullptr);
  // The conversation a send was made in, and where its draft is kept.
  struct FailedSendHome {
    QString key;
    std::optional<qint64> organization;
    std::optional<qint64> myUserId;
    bool isChannel = false;
    QList<qint64> userIds;
    qint64 channelId = -1;
    std::optional<QString> topicName;
    QPointer<DraftsCubit> drafts;
    std::shared_ptr<LocalDraftStore> store;
    LocalDraftStore::Owner owner;
    // The conversation's draft in the loaded list, while its organization is selected.
    std::optional<DraftEntity> draft() const;
  };
  FailedSendHome failedSendHome();
  // A failed send's text whose composer moved on or closed: above the
  // conversation's kept text, locally and as its server draft.
  static void keepFailedText(const FailedSendHome& home, const QString& text);
  // A send from this composer went out: with nothing typed since, the
  // conversation's draft (server and local) is gone, so the Drafts badge follows.
  void draftSent(const FailedSendHome& home);
  // Saves the text as the conversation's server draft; true once the list holds it.
  static QCoro::Task<bool> saveTo(FailedSendHome home, QString text);
  static QCoro::Task<> savedQuietly(FailedSendHome home, QString text);
  // After the leave step's save: the local copy goes once the server has its text
  // (or, with dropSaved false, stays marked as the server's); kept nowhere, it
  // waits for the conversation in this run and the user is told.
  static QCoro::Task<> dropLocalOnceSaved(FailedSendHome home, QString text, QCoro::Task<> saving, bool keptLocally,
                                          bool dropSaved = true);
  // A short notice in a snack bar above the composer.
  void showNotice(const QString& text);
  // A message sent from a conversation, from its send until the server has
  // confirmed it or refused it, wherever the user went meanwhile.
  struct SentText {
    FailedSendHome home;
    QString text;  // the composer's text it was sent with
    QList<qint64> forwardedIds;
    std::shared_ptr<SendAttempt> attempt;  // none when kept from an earlier run
    QString localId;
    QString content;  // as sent
    qint64 sinceId = 0;
    bool givenBack = false;  // its text went back to the composer or the drafts
    bool posted = false;  // the server has it; its text still waits to leave a draft
    bool checking = false;
    bool dropping = false;  // its text is being taken out of the server's draft
    bool keptAtQuit = false;  // its text went to the conversation's local copy as the program quit
    QMetaObject::Connection draftsWatch;
  };
  using SentTextPtr = std::shared_ptr<SentText>;
  static QList<SentTextPtr>& sentTexts();
  static QList<ChatWidgetMixin*>& liveComposers();
  static QString homeName(const FailedSendHome& home);
  // `value` without the sent text it begins with (as a failed send gives it
  // back, above what was typed since); nothing when it does not begin so.
  static std::optional<QString> withoutSent(const QString& value, const QString& sent);
  bool shows(const FailedSendHome& home) const;
  // A send starts: followed until the server confirms or refuses it.
  static SentTextPtr followSend(FailedSendHome home, QString text, QList<qint64> forwardedIds,
                                std::shared_ptr<SendAttempt> attempt);
  static void forgetSent(const SentTextPtr& sent);
  // The server has it: its text leaves the conversation's composer, or else its drafts.
  static void sentArrived(const SentTextPtr& sent);
  // The composer shows the conversation: the text leaves it; false when it holds other text.
  bool takeOutSent(const SentTextPtr& sent);
  // A posted send's text leaves the conversation's composer, local copy and
  // server draft; forgotten once the conversation is open with its drafts known
  // and none of them holds it.
  static void cleanPosted(const SentTextPtr& sent);
  static QCoro::Task<> dropFromServerDraft(SentTextPtr sent, qint64 draftId, QString rest);
  // The unconfirmed send whose text (or forwarded messages) this composer holds now.
  SentTextPtr heldSent() const;
  // Asks the server whether it has the message; nothing when it could not be asked.
  QCoro::Task<std::optional<bool>> checkSent(SentTextPtr sent);
  // The conversation opened: the sends kept for it from an earlier run join,
  // and the unconfirmed ones are checked once the holder shows it.
  void followOpenedSends();
  // The check, when due and the holder shows the conversation.
  void checkOpenedSends();
  static void storeSent(const FailedSendHome& home);

  ChatTextEditingController controller_;
  MentionListModel mentions_;
  QPointer<QObject> holder_;
  QPointer<QQuickItem> view_;
  QMetaObject::Connection holderConnection_;
  QMetaObject::Connection selectConnection_;
  QPointer<MessagesCubit> messages_;
  QPointer<MessagesSelectCubit> select_;
  QPointer<DraftsCubit> drafts_;
  QPointer<OrganizationsCubit> organizations_;
  std::shared_ptr<PasteCaptureService> paste_;
  std::shared_ptr<LocalDraftStore> localDrafts_;
  QTimer localTimer_;
  QMetaObject::Connection draftsConnection_;
  QString currentText_;
  std::optional<MessageEntity> editingMessage_;
  bool isDropOver_ = false;
  std::optional<qint64> focusedMessageId_;
  QTimer focusTimer_;
  bool lastCanSend_ = false;
  bool lastCanSubmit_ = false;
  bool lastSending_ = false;
  int lastForwardCount_ = 0;
  QVariantMap lastForwardPreview_;
  QList<qint64> replyIds_;  // the messages of the last reply, while they wait
  QVariantList replyWaiting_;  // what the composer holds while replies load, as they left it
  quint64 editRequest_ = 0;  // the last edit chosen or cancelled
  // What was typed when the edit started, kept aside while it runs.
  struct AsideText {
    QString text;
    int selectionBase = 0;
    int selectionExtent = 0;
  };
  std::optional<AsideText> aside_;
  QList<UserEntity> shownMentions_;

  Target target_ = Target::none;
  QList<qint64> userIds_;
  qint64 myUserId_ = -1;
  qint64 channelId_ = -1;
  std::optional<QString> topicName_;
  std::optional<qint64> organization_;
  QString server_;  // the organization's base URL, read with organization_
  bool unkept_ = false;
  std::optional<DraftEntity> draft_;
  bool hasDraft_ = false;
  bool openedFromLocal_ = false;  // the composer opened with the local copy
  QString openedText_;
  bool openCheckDue_ = false;  // the opened conversation's unconfirmed sends wait for the holder
  // The last leave step's conversation and text.
  std::optional<std::pair<QString, QString>> lastLeave_;
};
