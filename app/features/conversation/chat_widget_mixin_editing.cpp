// Replies, quotes, editing, mentions and paste of ChatWidgetMixin.
#include "features/conversation/chat_widget_mixin.h"

#include "core/async/spawn.h"
#include "core/dependency_injection/container.h"
#include "features/conversation/conversation_actions.h"
#include "core/utils/file_picking.h"
#include "core/utils/utils.h"
#include "features/conversation/chat_cubit_mixin.h"
#include "features/chat/chat_cubit.h"
#include "features/channel_chat/channel_chat_cubit.h"
#include "features/messages/messages_cubit.h"
#include "features/messages/messages_select_cubit.h"

#include <QDebug>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QUrl>

namespace {

// An "@" at the start or after white space, and the name typed after it: words
// of letters in any script, digits and "_", single spaces between them.
const QRegularExpression& mentionPattern() {
  // The look-behind keeps an address such as "a@b" from counting as a mention, since the "@" there
  // follows a letter. The name is optional, so a bare "@" matches with an empty capture, and the
  // optional last space keeps the match alive between two words: "@Ann " still matches, but after
  // a second space the match no longer reaches the caret. The option makes \S follow Unicode, so
  // other scripts' white space also counts before the "@".
  static const QRegularExpression re(
      QStringLiteral("(?<!\\S)@([\\p{L}\\p{M}\\p{N}_]+(?: [\\p{L}\\p{M}\\p{N}_]+)* ?)?"),
      QRegularExpression::UseUnicodePropertiesOption);
  return re;
}

// The mention that ends at the caret.
std::optional<QRegularExpressionMatch> mentionAt(const QString& text, int caret) {
  // Only what is before the caret: a name ends there, whatever follows.
  const QString before = text.left(qBound(0, caret, int(text.size())));
  std::optional<QRegularExpressionMatch> found;
  // Several mentions can stand before the caret, and only the one that runs right up to it is
  // being typed. In "@Ann, @Bo" with the caret at 9, the first match ends at 4 and is passed over,
  // the second ends at 9 and is returned.
  for (auto it = mentionPattern().globalMatch(before); it.hasNext();) {
    auto match = it.next();
    if (match.capturedEnd() == before.size()) found = match;
  }
  return found;
}

}  // namespace

// --- replies and quotes

QCoro::Task<> ChatWidgetMixin::onTapQuote(qint64 messageId, std::optional<QString> quote) {
  // The widget can be destroyed while the message loads, so after the wait it is reached only
  // through this guarded pointer.
  QPointer<ChatWidgetMixin> self(this);
  const auto pending = markPending();
  try {
    // Without quoted text this becomes a plain reply to the one message. It is spawned, not
    // awaited, and runs its own checks.
    if (!quote || quote->isEmpty()) {
      spawn(replyMultiMessages({messageId}), "ChatWidgetMixin::replyMultiMessages");
    } else if (QPointer<MessagesCubit> messages = messagesCubit()) {
      const QString key = localKey();
      auto task = messages->getMessageById(messageId);
      const MessageEntity message = co_await std::move(task);
      // The quote belongs to the conversation it was made in.
      if (self && self->localKey() == key) {
        const QString block = generateMessageQuote(message, *quote);
        // The insertion runs from the event loop once this step of the coroutine has returned, so
        // the widget is checked once more inside.
        QTimer::singleShot(0, self, [self, block] {
          if (self) self->insertQuoteAndFocus(block);
        });
      }
    }
  } catch (const std::exception& e) {
    qDebug() << "quote failed:" << e.what();
  }
}

// Works in two stages: the asked ids stand in replyIds_ while the messages load, then the ids of
// the messages that came replace them. After the wait the widget, the conversation, the asked ids
// and the selection must all be as they were, or the result is dropped.
QCoro::Task<> ChatWidgetMixin::replyMultiMessages(QList<qint64> messageIds) {
  QPointer<ChatWidgetMixin> self(this);
  QPointer<MessagesSelectCubit> select(selectCubit());
  QPointer<MessagesCubit> messages(messagesCubit());
  // The selection stays in the composer while the messages load: it waits there as
  // this reply, never as a forward.
  replyIds_ = messageIds;
  // Closed before the snapshot below, so whatever this does to the selection is already in
  // replyWaiting_ and is not taken for a change made by the user.
  if (select) select->setSelectMode(false);
  // What waits in the composer now: closed, selected anew or replaced while the
  // messages load, the reply is not put back.
  replyWaiting_ = select ? select->selectedIds() : QVariantList();
  // The list itself is moved into the request, so a copy is needed for the comparison after the
  // wait. A reply to other messages started meanwhile overwrites replyIds_, and this one then no
  // longer matches.
  const QList<qint64> asked = messageIds;
  const auto pending = markPending();
  const QString key = localKey();
  try {
    if (messages) {
      auto task = messages->getMessagesListByIds(std::move(messageIds));
      QList<MessageEntity> list = co_await std::move(task);
      // The reply belongs to the conversation it was made in: gone or moved on, it is dropped.
      if (self && self->localKey() == key && self->replyIds_ == asked) {
        if (select && (select->isSelectMode() || select->selectedIds() != self->replyWaiting_)) {
          self->replyIds_.clear();
          co_return;
        }
        // Rebuilt from what was loaded: asked for 5 and 7 with only 7 returned, the reply holds 7.
        // This has to come before the list is moved away below.
        self->replyIds_.clear();
        for (const MessageEntity& m : list) self->replyIds_.append(m.id);
        if (select) {
          select->setReplyMessages(std::move(list), self->ownerKey());
          self->replyWaiting_ = select->selectedIds();
        }
        // The reply is written next: the keys go to the composer.
        Q_EMIT self->focusRequested();
      }
    }
  } catch (const std::exception& e) {
    qDebug() << "reply failed:" << e.what();
  }
}

// Adds to what is already typed, on a new line, and never replaces it: "Hi" and a quote "Q" give
// "Hi\nQ" with the caret at 4.
void ChatWidgetMixin::insertQuoteAndFocus(const QString& quote) {
  const QString old = controller_.text();
  const QString text = old.isEmpty() ? quote : old + QLatin1Char('\n') + quote;
  controller_.setValue(text, int(text.size()), int(text.size()));
  Q_EMIT focusRequested();
}

// --- editing

void ChatWidgetMixin::setEditing(std::optional<MessageEntity> message) {
  // An empty value ends the edit. The text set aside is not touched here, so whoever ends an edit
  // also calls giveBackAside().
  editingMessage_ = std::move(message);
  Q_EMIT editingChanged();
}

QCoro::Task<> ChatWidgetMixin::onTapEditMessage(qint64 messageId) {
  QPointer<ChatWidgetMixin> self(this);
  QPointer<MessagesCubit> messages(messagesCubit());
  if (!messages) co_return;
  auto pending = markPending();
  // The edit belongs to the conversation it was chosen in, and to the last
  // edit chosen: moved on, cancelled or chosen again, it does nothing.
  const QString key = ownerKey();
  // With two edits chosen quickly the counter goes to 1, then 2; when the first message arrives, 1
  // no longer equals 2 and it is dropped. onCancelEdit() raises the counter for the same reason.
  const quint64 request = ++editRequest_;
  auto task = messages->getMessageById(messageId);
  const MessageEntity message = co_await std::move(task);
  if (!self || self->ownerKey() != key || self->editRequest_ != request) co_return;
  const QString raw = message.content;
  const QString plain = ChatCubitMixin::extractMessageText(raw);
  // What the user was writing waits for the edit to end; an edit chosen again keeps the first one's.
  if (!aside_) {
    // Must be taken before the composer is overwritten below. While the edit is open, leaveDraft()
    // and followChannel() use this text as the conversation's draft, not the composer's.
    aside_ = AsideText{controller_.text(), controller_.selectionBase(), controller_.selectionExtent()};
    if (ChatCubitMixin* m = mixin()) m->setFilesAside();
  }
  // Editing is switched on before the text changes, so onTextChanged() does not treat the
  // message's text as a draft to keep.
  setEditing(message.copyWith({.content = plain}));
  // Takes the raw content, because the composer gets only the extracted text.
  if (ChatCubitMixin* m = mixin()) m->setUploadedFiles(raw);
  controller_.setValue(plain, int(plain.size()), int(plain.size()));
  Q_EMIT focusRequested();
}

// The composer's text and the message id are read before the wait. If the update throws, the steps
// after it do not run, so the edit stays open with its text.
QCoro::Task<> ChatWidgetMixin::submitEdit() {
  if (!editingMessage_) co_return;
  QPointer<ChatWidgetMixin> self(this);
  ChatCubitMixin* m = mixin();
  if (!m) co_return;
  auto pending = markPending();
  auto task = m->updateMessage(controller_.text(), editingMessage_->id);
  co_await std::move(task);
  if (!self) co_return;
  setEditing(std::nullopt);
  giveBackAside();
}

// Also stops an edit whose message is still loading, which would otherwise open after the cancel.
// switchChannel() calls this before leaving, so that the composer again holds the conversation's
// own text.
void ChatWidgetMixin::onCancelEdit() {
  ++editRequest_;
  if (ChatCubitMixin* m = mixin()) m->cancelEdit();
  setEditing(std::nullopt);
  giveBackAside();
}

QString ChatWidgetMixin::holderKey() const {
  if (target_ == Target::chat) return ChatCubit::conversationKey(userIds_, myUserId_);
  if (target_ == Target::channel) return ChannelChatCubit::conversationKey(channelId_, topicName_);
  return {};
}

void ChatWidgetMixin::giveBackAside() {
  // Emptied before the text is put back, so the next edit sets aside afresh instead of keeping
  // this old text. With nothing set aside the composer is cleared, so calling this outside an edit
  // would lose what is typed.
  const std::optional<AsideText> aside = std::exchange(aside_, std::nullopt);
  if (ChatCubitMixin* m = mixin(); m && target_ != Target::none) m->bringFilesBack(organization_, holderKey());
  if (aside) {
    controller_.setValue(aside->text, aside->selectionBase, aside->selectionExtent);
  } else {
    controller_.clear();
  }
}

QCoro::Task<> ChatWidgetMixin::editLastMessage() {
  const ChatCubitMixin* m = mixin();
  if (!m) co_return;
  const ChatCommonState& s = m->common();
  if (!s.myUserId) co_return;
  // Searches from the end of the list and stops at the user's first message found there. Nothing
  // of the state is read after the wait, as the list may have changed by then.
  for (qsizetype i = s.messages.size() - 1; i >= 0; --i) {
    if (s.messages[i].senderId == *s.myUserId) {
      auto task = onTapEditMessage(s.messages[i].id);
      co_await std::move(task);
      co_return;
    }
  }
}

// --- mentions

void ChatWidgetMixin::onTextChanged() {
  // A notice that leaves the text as it was, such as a moved caret, ends here and does not start
  // the draft timer again.
  if (currentText_ == controller_.text()) return;
  currentText_ = controller_.text();
  Q_EMIT currentTextChanged();
  onHolderState();
  if (target_ != Target::none && !isEditing()) localTimer_.start();
}

void ChatWidgetMixin::mentionListener() {
  ChatCubitMixin* m = mixin();
  if (!m) return;
  const QString text = controller_.text();
  const int caret = controller_.selectionBase();
  if (caret > 0) {
    // Right after a bare "@" the captured name is empty, and suggestions are asked for with that
    // empty name.
    if (const auto match = mentionAt(text, caret)) {
      m->setShowMentionPopup(true);
      spawn(m->getMentionSuggestions(match->captured(1)), "getMentionSuggestions");
      return;
    }
  }
  m->setShowMentionPopup(false);
}

void ChatWidgetMixin::onMentionSelected(const QString& fullName) {
  const QString text = controller_.text();
  // A negative selection base means there is no caret, and the end of the text is used.
  const int caret = qBound(0, controller_.selectionBase() < 0 ? int(text.size()) : controller_.selectionBase(),
                           int(text.size()));
  const QString mention = QStringLiteral("@**") + fullName + QStringLiteral("**");
  if (const auto match = mentionAt(text, caret)) {
    const QString prefix = text.left(match->capturedStart());
    // The match was made on the text before the caret, which starts at 0, so its offsets also hold
    // in the full text. With "hi @An" and Ann Lee chosen, the result is "hi @**Ann Lee** " and the
    // caret goes to 16, the end.
    const QString rest = text.mid(match->capturedEnd()) + QLatin1Char(' ');
    const QString next = prefix + mention + rest;
    controller_.setValue(next, int(next.size()), int(next.size()));
  } else {
    // No mention is being typed at the caret: the name goes in there, nothing is replaced and no
    // space is added.
    const QString next = text.left(caret) + mention + text.mid(caret);
    const int at = caret + int(mention.size());
    controller_.setValue(next, at, at);
  }
  Q_EMIT focusRequested();
}

// --- paste and uploads

void ChatWidgetMixin::handleCaptured(const PasteCapture& captured) {
  switch (captured.kind) {
    case PasteCapture::Kind::text: {
      // The field takes it as typed text: a line break continues a list as Enter does.
      if (isSignalConnected(QMetaMethod::fromSignal(&ChatWidgetMixin::textPasted))) {
        // A connected receiver does the insertion itself; going on would put the text in twice.
        Q_EMIT textPasted(captured.text);
        return;
      }
      const QString text = controller_.text();
      const int start = controller_.selectionStart();
      const int end = controller_.selectionEnd();
      // Without a usable selection the text is appended. Otherwise it replaces the selection:
      // pasting "XY" over 1 to 3 in "abcd" gives "aXYd" with the caret at 3.
      const bool valid = start >= 0 && end >= start && end <= text.size();
      const int from = valid ? start : int(text.size());
      const int to = valid ? end : int(text.size());
      const QString next = text.left(from) + captured.text + text.mid(to);
      const int caret = from + int(captured.text.size());
      controller_.setValue(next, caret, caret);
      return;
    }
    case PasteCapture::Kind::image:
    case PasteCapture::Kind::document: {
      const QString extension = ::extensionOf(captured.file.name);
      static const QStringList pictures{"png", "jpg", "jpeg", "gif", "webp", "bmp", "heic", "heif", "svg"};
      // The name's extension decides, not the captured kind, so a document named as a picture is
      // uploaded as an image.
      if (pictures.contains(extension)) {
        spawn(onPasteImage({captured.file}), "ChatWidgetMixin::onPasteImage");
      } else {
        spawn(onPasteFiles({captured.file}), "ChatWidgetMixin::onPasteFiles");
      }
      return;
    }
    case PasteCapture::Kind::none:
      qDebug() << "Unknown type: none";
      return;
  }
}

QCoro::Task<> ChatWidgetMixin::onPasteImage(QList<PlatformFile> files) {
  if (ChatCubitMixin* m = mixin()) {
    auto task = m->uploadImagesCommon({}, std::move(files));
    co_await std::move(task);
  }
}

QCoro::Task<> ChatWidgetMixin::onPasteFiles(QList<PlatformFile> files) {
  if (ChatCubitMixin* m = mixin()) {
    auto task = m->uploadFilesCommon(std::move(files));
    co_await std::move(task);
  }
}

QCoro::Task<> ChatWidgetMixin::pasteNow() {
  if (!paste_ && Container::instance().isRegistered<PasteCaptureService>()) {
    paste_ = Container::instance().get<PasteCaptureService>();
  }
  auto service = paste_;
  QPointer<ChatWidgetMixin> self(this);
  // The lambda is a coroutine and reaches its captures through the closure object, so the action
  // has to live until the run ends. Awaiting it below keeps this frame, and the action in it,
  // alive.
  ChatPasteAction action([service, self]() -> QCoro::Task<> {
    if (!service) co_return;
    auto capturing = service->captureNow();
    const QList<PasteCapture> captured = co_await std::move(capturing);
    // Each file as its own tile, in the clipboard's order.
    for (const PasteCapture& capture : captured) {
      if (self) self->handleCaptured(capture);
    }
  });
  auto running = action.invoke();
  co_await std::move(running);
}

void ChatWidgetMixin::uploadUrls(const QList<QUrl>& urls) {
  QList<PlatformFile> images;
  QList<PlatformFile> files;
  for (const PlatformFile& file : pickedFiles(urls)) {
    (imageExtensions().contains(::extensionOf(file.name)) ? images : files).append(file);
  }
  if (ChatCubitMixin* m = mixin()) {
    // Pictures and other files go up as two independent uploads, each started only when it has
    // something to send.
    if (!images.isEmpty()) spawn(m->uploadImagesCommon(images), "ChatWidgetMixin::uploadImages");
    if (!files.isEmpty()) spawn(m->uploadFilesCommon(files), "ChatWidgetMixin::uploadFiles");
  }
  Q_EMIT focusRequested();
}

