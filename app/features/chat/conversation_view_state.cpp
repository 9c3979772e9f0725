/*
 * Drives the part of a conversation screen that does not depend on the kind of conversation. A
 * subclass supplies the holder's count, error state and uploads, while this base combines them
 * with its own load marks to choose what the body shows. First loads, deletions and uploads run as
 * spawned coroutines that may outlive the page, so they reach the page and the context item
 * through QPointer and test it after waiting. readHolders comes before anything that needs the
 * selection or the messages, since those pointers are null until then and the methods treat null
 * as nothing to do.
 */
#include "features/chat/conversation_view_state.h"

#include "core/async/spawn.h"
#include "features/conversation/chat_cubit_mixin.h"
#include "features/conversation/chat_widget_mixin.h"
#include "core/utils/file_picking.h"
#include "core/utils/freed_memory.h"
#include "core/state/cubit.h"
#include "core/widgets/snack_bars.h"
#include "features/app/app_holders.h"
#include "features/emoji/emoji_keyboard_cubit.h"
#include "features/messages/messages_cubit.h"
#include "features/messages/messages_select_cubit.h"
#include "features/messenger/messenger_cubit.h"
#include "features/profile/profile_cubit.h"

#include <QDebug>
#include <QGuiApplication>

namespace {

// An upload's failure shows as the conversation's own upload notice (the file's
// name over the reason); nothing more is said of it.
QCoro::Task<> uploadSaidByItsNotice(QCoro::Task<> upload) {
  try {
    co_await std::move(upload);
  } catch (const std::exception& e) {
    // Swallowing the exception here keeps it from the catch in runUpload, which would show a snack
    // bar on top of the notice. Only std::exception is held back; any other thrown type still
    // reaches that snack bar.
    qDebug() << "upload failed:" << e.what();
  }
}

}  // namespace

ConversationViewState::ConversationViewState(QObject* parent) : QObject(parent) {
  // The cast gives null under a plain QCoreApplication, and then onResumed is never called from
  // here.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
      if (state == Qt::ApplicationActive) onResumed();
    });
  }
}

// The timer's context is the application and the lambda captures nothing, because this object is
// already gone when the event loop runs it.
ConversationViewState::~ConversationViewState() {
  // The closed conversation's holder, messages and page go with this object and
  // its page; once they have, the memory they held goes back to the system.
  if (auto* app = QCoreApplication::instance()) QTimer::singleShot(0, app, [] { freed_memory::release(); });
}

// Meant to run once per object: a second call would connect selectionChanged again and each
// selection change would be announced twice.
void ConversationViewState::readHolders() {
  AppHolders* holders = AppHolders::instance();
  selectCubit_ = holders->shared<MessagesSelectCubit>();
  messenger_ = holders->shared<MessengerCubit>();
  messagesCubit_ = holders->shared<MessagesCubit>();
  // Without a loaded profile user the id keeps its initial -1.
  if (auto profile = holders->shared<ProfileCubit>(); profile && profile->state().user) {
    myUserId_ = profile->state().user->userId;
  }
  if (selectCubit_) {
    connect(selectCubit_.get(), &CubitBase::stateChanged, this, &ConversationViewState::selectionChanged);
  }
}

ChatWidgetMixin* ConversationViewState::composer() const { return composer_.data(); }

void ConversationViewState::setComposer(ChatWidgetMixin* composer) {
  if (composer_ == composer) return;
  composer_ = composer;
  Q_EMIT composerChanged();
}

// The focused message is set last, after the draft is opened. Without a composer the call does
// nothing and is not made up for when one is set later.
void ConversationViewState::startComposer(const QVariant& focusedMessageId) {
  if (!composer_) return;
  composer_->focusOnInit();
  composer_->openDraft();
  composer_->setFocusedMessage(focusedMessageId);
}

// A holder watched twice would signal twice. The connection ends by itself when either side is
// destroyed.
void ConversationViewState::watch(CubitBase* holder) {
  if (holder) connect(holder, &CubitBase::stateChanged, this, &ConversationViewState::bodyChanged);
}

// Numbers the load so that an older one cannot settle the body. If load 1 is still running when
// load 2 starts, loads_ is 2; when load 1 ends, its number no longer matches and its result is
// ignored, and the body waits for load 2.
void ConversationViewState::track(QCoro::Task<> load) {
  const quint64 mine = ++loads_;
  loading_ = true;
  failed_ = false;
  Q_EMIT bodyChanged();
  QPointer<ConversationViewState> self(this);
  // The lambda captures nothing and takes its values as parameters: those are kept in the
  // coroutine's frame, while captures would die with the lambda object at the first suspension.
  auto run = [](QPointer<ConversationViewState> self, quint64 mine, QCoro::Task<> load) -> QCoro::Task<> {
    bool failed = false;
    try {
      co_await std::move(load);
    } catch (const std::exception& e) {
      qDebug() << "the conversation's first page failed:" << e.what();
      failed = true;
    }
    // Only the latest load decides the body.
    if (!self || self->loads_ != mine) co_return;
    self->loading_ = false;
    self->failed_ = failed;
    Q_EMIT self->bodyChanged();
  };
  spawn(run(self, mine, std::move(load)), "ConversationViewState::track");
}

// The order matters: a running load hides an earlier failure, and a failure hides messages that
// are still listed. Only a settled, error-free holder is judged by its count.
ConversationViewState::BodyState ConversationViewState::bodyState() const {
  if (loading_ || holderIsLoading()) return Waiting;
  if (failed_ || holderHasError()) return Failed;
  return holderMessageCount() == 0 ? Empty : List;
}

int ConversationViewState::messageCount() const { return holderMessageCount(); }

bool ConversationViewState::isSelectMode() const { return selectCubit_ && selectCubit_->isSelectMode(); }
int ConversationViewState::selectedCount() const { return selectCubit_ ? selectCubit_->selectedCount() : 0; }
// Counts messages that stay selected after select mode has ended. With three selected it gives 0
// in select mode and 3 once the mode is off, while selectedCount gives 3 both times.
int ConversationViewState::forwardCount() const {
  return selectCubit_ && !selectCubit_->isSelectMode() ? selectCubit_->selectedCount() : 0;
}
QObject* ConversationViewState::selectCubitObject() const { return selectCubit_.get(); }

QVariantList ConversationViewState::selectedMessageIds() const {
  QVariantList ids;
  if (selectCubit_) {
    for (const MessageEntity& m : selectCubit_->state().selectedMessages) ids.append(m.id);
  }
  return ids;
}

// Does nothing while the holder still shows the composer's target, so returning to an unchanged
// page causes no reload. Otherwise the selection is told first and the conversation is opened
// after that.
void ConversationViewState::reactivate() {
  if (!composer_ || composer_->holderShowsTarget()) return;
  // Back from a page pushed over this one: what was chosen there stays there.
  if (selectCubit_) selectCubit_->conversationOpened();
  reopen();
}

void ConversationViewState::hideEmojiArea() {
  if (auto* emoji = AppHolders::instance()->get<EmojiKeyboardCubit>()) emoji->setShowEmojiKeyboard(false, true);
}

void ConversationViewState::deleteSelected(QQuickItem* context) {
  if (!selectCubit_) return;
  QList<qint64> ids;
  for (const MessageEntity& m : selectCubit_->state().selectedMessages) ids.append(m.id);
  // The ids are copied out before this call empties the selection they come from.
  selectCubit_->clearForwardMessages();
  spawn(deleteSelectedTask(ids, context), "ConversationViewState::deleteSelected");
}

QCoro::Task<> ConversationViewState::deleteSelectedTask(QList<qint64> ids, QPointer<QQuickItem> context) {
  auto messages = messagesCubit_;
  if (!messages || ids.isEmpty()) co_return;
  // All at once; every failure is reported, none reaches the event loop.
  std::vector<QCoro::Task<>> running;
  // A QCoro task starts when it is created, so the deletions already run side by side and the loop
  // below only collects their ends.
  for (qint64 id : ids) running.push_back(messages->deleteMessage(id));
  std::exception_ptr failure;
  for (auto& task : running) {
    try {
      co_await std::move(task);
    } catch (...) {
      // Only the first failure is kept for the snack bar. The loop goes on, so the remaining tasks
      // are still awaited and their exceptions caught.
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure && context) showErrorSnackBar(context, failure);
}

// Takes ownership of the task. The context item may be destroyed while the upload runs, and then
// the failure is not shown.
void ConversationViewState::runUpload(QCoro::Task<> upload, QPointer<QQuickItem> context) {
  auto run = [](QCoro::Task<> upload, QPointer<QQuickItem> context) -> QCoro::Task<> {
    try {
      co_await std::move(upload);
    } catch (...) {
      if (context) showErrorSnackBar(context, std::current_exception());
    }
  };
  spawn(run(std::move(upload), context), "ConversationViewState::upload");
}

void ConversationViewState::drop(QQuickItem* context, const QList<QUrl>& urls) {
  spawn(dropTask(urls, context), "ConversationViewState::drop");
}

QCoro::Task<> ConversationViewState::dropTask(QList<QUrl> urls, QPointer<QQuickItem> context) {
  QPointer<ConversationViewState> self(this);
  QList<DroppedItem> items;
  for (const QUrl& url : urls) items.append(DroppedItem{url, std::nullopt, std::nullopt, std::nullopt});
  QList<PlatformFile> dropped;
  try {
    auto read = toPlatformFiles(items);
    dropped = co_await std::move(read);
  } catch (...) {
    if (context) showErrorSnackBar(context, std::current_exception());
    co_return;
  }
  // Reading the files may outlast the page; from here on members are used, so the page must still
  // exist.
  if (!self) co_return;
  QList<PlatformFile> files;
  QList<PlatformFile> images;
  for (PlatformFile& file : dropped) {
    if (!ChatCubitMixin::imageExtensions().contains(ChatCubitMixin::fileExtension(file.name))) {
      files.append(std::move(file));
    } else if (file.hasPath()) {
      // An image is passed on with one source only. A path wins and the bytes are dropped; an
      // image without a path keeps its bytes; one with neither is left out.
      file.bytes.reset();
      images.append(std::move(file));
    } else if (file.hasBytes()) {
      file.path = QString();
      images.append(std::move(file));
    }
  }
  // The two uploads are spawned separately, so neither waits for the other, and the focus request
  // below does not wait for them.
  if (ChatCubitMixin* uploads = mixin()) {
    if (!files.isEmpty()) runUpload(uploadSaidByItsNotice(uploads->uploadFilesCommon(files)), context);
    if (!images.isEmpty()) runUpload(uploadSaidByItsNotice(uploads->uploadImagesCommon(images)), context);
  }
  Q_EMIT composerFocusRequested();
}

void ConversationViewState::pickFiles(QQuickItem* context) {
  auto run = [](QPointer<ConversationViewState> self, QPointer<QQuickItem> context) -> QCoro::Task<> {
    auto pick = ::pickNonImageFiles(context.data());
    const auto files = co_await std::move(pick);
    // No value and an empty list are treated alike: nothing is uploaded and the composer is not
    // asked to take the focus.
    if (!self || !files || files->isEmpty()) co_return;
    if (ChatCubitMixin* uploads = self->mixin()) {
      auto upload = uploadSaidByItsNotice(uploads->uploadFilesCommon(*files));
      co_await std::move(upload);
    }
    // Tested again because the page may have closed during the upload. Unlike a drop, picking asks
    // for the focus only after the upload has ended, failed or not.
    if (self) Q_EMIT self->composerFocusRequested();
  };
  runUpload(run(this, context), context);
}

// Same course as pickFiles, except that the picker answers with a plain list, so a choice of
// nothing is simply an empty one.
void ConversationViewState::pickImages(QQuickItem* context) {
  auto run = [](QPointer<ConversationViewState> self, QPointer<QQuickItem> context) -> QCoro::Task<> {
    auto pick = ::pickImages(context.data());
    const QList<PlatformFile> images = co_await std::move(pick);
    if (!self || images.isEmpty()) co_return;
    if (ChatCubitMixin* uploads = self->mixin()) {
      auto upload = uploadSaidByItsNotice(uploads->uploadImagesCommon(images));
      co_await std::move(upload);
    }
    if (self) Q_EMIT self->composerFocusRequested();
  };
  runUpload(run(this, context), context);
}
