/*
 * Replaces the outer edges of notification handling with objects that keep their calls in public
 * lists and let a test set the outcome through public fields. The notifier, audio player and
 * window do no real work, while the cubit fakes derive from the real cubits and emit real states.
 * Tests act through the stored tap handler, drawFrame and the state setters, then read the lists.
 */
#pragma once

// Stand-ins for the notification service, the sound and the state holders that
// notifications and taps drive; each records what it was asked to do.

#include "core/config/app_constants.h"
#include "features/messenger/messenger_cubit.h"
#include "features/organizations/organizations_cubit.h"
#include "features/profile/profile_cubit.h"
#include "services/notifications/audio_player.h"
#include "services/notifications/desktop_notifier.h"
#include "services/window/app_window.h"

#include <QCoro/QCoroTimer>
#include <QStringList>

#include <functional>
#include <stdexcept>

namespace notification_testing {

class RecordingNotifier : public DesktopNotifier {
 public:
  // Settings and handler are stored before the possible throw, so they can be inspected even after
  // a failure. As this is a coroutine, the exception is kept in the task and reaches the caller
  // when it awaits.
  QCoro::Task<> initialize(NotificationInitSettings settings, TapHandler onTap) override {
    initialized = settings;
    tap = std::move(onTap);
    if (failInitialize) throw std::runtime_error("no notification service");
    co_return;
  }
  QCoro::Task<> show(DesktopNotification notification) override {
    shown.append(notification);
    co_return;
  }
  void cancel(qint64 id) override { cancelled.append(id); }
  QCoro::Task<std::optional<QString>> launchPayload() override { co_return std::optional<QString>(launch); }

  bool failInitialize = false;
  std::optional<NotificationInitSettings> initialized;
  TapHandler tap;
  std::optional<QString> launch;
  QList<DesktopNotification> shown;
  QList<qint64> cancelled;
};

class RecordingAudioPlayer : public AudioPlayer {
 public:
  // The list is borrowed, not owned, and must outlive the player.
  explicit RecordingAudioPlayer(QStringList* played) : played_(played) {}
  void play(const QString& assetPath) override { played_->append(assetPath); }

 private:
  QStringList* played_;
};

// Frames are drawn when the test says so.
class ManualWindow : public AppWindow {
 public:
  bool isMinimized() const override { return minimized; }
  void restore() override {
    calls.append(QStringLiteral("restore"));
    minimized = false;
  }
  void show() override { calls.append(QStringLiteral("show")); }
  void focus() override { calls.append(QStringLiteral("focus")); }
  void addPostFrameCallback(std::function<void()> callback) override { pending.append(std::move(callback)); }

  void drawFrame() {
    // Emptying the list first lets a callback register another one safely: the new one lands in
    // pending and waits for the next drawFrame instead of changing the list being walked.
    const auto run = std::exchange(pending, {});
    for (const auto& callback : run) callback();
  }

  bool minimized = false;
  QStringList calls;
  QList<std::function<void()>> pending;
};

class FakeProfileCubit : public ProfileCubit {
 public:
  FakeProfileCubit() : ProfileCubit(nullptr, nullptr, nullptr, nullptr) {}
  void setUser(UserEntity user) { emitState(state().copyWith(std::move(user))); }
};

// The real chat-list operations, with every call written down as text.
class FakeMessengerCubit : public MessengerCubit {
 public:
  // The service is the one dependency passed on; all the others are null.
  explicit FakeMessengerCubit(std::shared_ptr<MultiPollingService> service)
      : MessengerCubit(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, service, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) {}

  // Starts from a copy of the current state, so replacing the chats leaves the other fields as
  // they were.
  void setChats(QList<ChatEntity> chats) {
    MessengerState next = state();
    next.chats = std::move(chats);
    emitState(std::move(next));
  }

  // Missing values are written as a dash: chat 4 without a topic, focused on message 17, gives
  // "select 4 - 17". The text is built before the topic is moved into the base call.
  void selectChat(const ChatEntity& chat, std::optional<QString> topic, std::optional<qint64> focused) override {
    calls.append(QStringLiteral("select %1 %2 %3")
                     .arg(chat.chatId)
                     .arg(topic.value_or(QStringLiteral("-")))
                     .arg(focused ? QString::number(*focused) : QStringLiteral("-")));
    MessengerCubit::selectChat(chat, std::move(topic), focused);
  }
  // Recorded before the base runs, so anything the base call adds to the list comes after this
  // entry.
  void openChatFromMessage(const MessageEntity& message) override {
    calls.append(QStringLiteral("open %1").arg(message.id));
    MessengerCubit::openChatFromMessage(message);
  }
  // Does not call the base. The chat is appended only if channelOnServer is set and its channelId
  // matches; otherwise the call is recorded and the chats stay unchanged, as for a channel that
  // cannot be found.
  QCoro::Task<> addChannelById(qint64 channelId) override {
    calls.append(QStringLiteral("add channel %1").arg(channelId));
    if (channelOnServer && channelOnServer->channelId == channelId) setChats(state().chats + QList{*channelOnServer});
    co_return;
  }

  // What addChannelById finds on the server.
  std::optional<ChatEntity> channelOnServer;
  QStringList calls;
};

// Switching only records the switch and makes the organization current.
class FakeOrganizationsCubit : public OrganizationsCubit {
 public:
  using OrganizationsCubit::OrganizationsCubit;
  // The id is recorded at the start, but the organization becomes current and switchesDone rises
  // only after the delay. During a delayed first switch, switches holds one id while switchesDone
  // is still 0. Without a delay nothing suspends, so the switch is complete when the call returns.
  QCoro::Task<> selectOrganization(OrganizationEntity organization) override {
    switches.append(organization.id);
    if (switchDelay.count() > 0) co_await QCoro::sleepFor(switchDelay);
    AppConstants::selectedOrganizationId = organization.id;
    ++switchesDone;
  }
  QList<qint64> switches;
  int switchesDone = 0;
  // How long a switch takes; none by default.
  std::chrono::milliseconds switchDelay{0};
};

}  // namespace notification_testing
