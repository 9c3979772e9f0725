#pragma once

#include "domain/korvane/entities/pinned_chat_entity.h"
#include "domain/real_time_events/entities/connection_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQmlParserStatus>
#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class AppRouter;
class QQuickItem;
class AuthCubit;
class CallCubit;
class DraftsCubit;
class InfoPanelCubit;
class MessengerCubit;
class OpenChatMixin;
class OrganizationsCubit;
class ProfileCubit;
class RealTimeCubit;
class SettingsCubit;

// What the home screen keeps for itself (search, the narrow topics sheet,
// pin ordering, the create-chat menu, the last call dock) and how it turns
// input into operations of the app-wide holders. The view draws it.
class MessengerViewState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT

  // Layout: the window's width decides wide (> 768) and the activity pane (> 1024).
  Q_PROPERTY(qreal windowWidth READ windowWidth WRITE setWindowWidth NOTIFY layoutChanged)
  Q_PROPERTY(bool wide READ wide NOTIFY layoutChanged)
  Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

  // App bar.
  // "connecting", "waitingForNetwork", "folder" (titleText is the folder's title), "chatsAndChannels",
  // "chat" (titleText is the selected chat's title) or "messenger".
  Q_PROPERTY(QString titleKind READ titleKind NOTIFY viewChanged)
  Q_PROPERTY(QString titleText READ titleText NOTIFY viewChanged)
  Q_PROPERTY(bool showTitleSpinner READ showTitleSpinner NOTIFY viewChanged)
  Q_PROPERTY(bool leadingIsBack READ leadingIsBack NOTIFY viewChanged)
  Q_PROPERTY(qreal leadingTurn READ leadingTurn NOTIFY viewChanged)
  Q_PROPERTY(QString searchQuery READ searchQuery NOTIFY searchChanged)
  Q_PROPERTY(bool isSearchVisible READ isSearchVisible NOTIFY searchChanged)
  Q_PROPERTY(bool isPinOrdering READ isPinOrdering NOTIFY pinOrderingChanged)
  Q_PROPERTY(bool isSavingPinOrder READ isSavingPinOrder NOTIFY pinOrderingChanged)
  Q_PROPERTY(bool isTopicsOpen READ isTopicsOpen NOTIFY topicsChanged)
  Q_PROPERTY(qreal topicsDismissProgress READ topicsDismissProgress NOTIFY topicsChanged)
  Q_PROPERTY(QVariantList folders READ folders NOTIFY viewChanged)
  Q_PROPERTY(int selectedFolderIndex READ selectedFolderIndex NOTIFY viewChanged)
  Q_PROPERTY(QString selectedFolderUuid READ selectedFolderUuid NOTIFY viewChanged)

  // Chat area.
  Q_PROPERTY(bool isListEmpty READ isListEmpty NOTIFY viewChanged)
  // The list is empty because the selected organization's server gave no answer (its
  // first page failed, or its connection got none): the reason and Retry show instead.
  Q_PROPERTY(bool showsNoAnswer READ showsNoAnswer NOTIFY viewChanged)
  // The selected organization's first loads are running: it is being connected.
  Q_PROPERTY(bool showsConnecting READ showsConnecting NOTIFY viewChanged)
  Q_PROPERTY(qint64 selectedChatId READ selectedChatId NOTIFY viewChanged)
  Q_PROPERTY(bool selectedChatHasTopics READ selectedChatHasTopics NOTIFY viewChanged)
  // The selected chat's channel id and colour for the topics sheet; undefined without them.
  Q_PROPERTY(QVariant selectedChannelId READ selectedChannelId NOTIFY viewChanged)
  Q_PROPERTY(QVariant selectedChatColor READ selectedChatColor NOTIFY viewChanged)

  // Right pane: "starred", "mentions", "reactions", "drafts", "chat", "channelChat" or "none";
  // a new key makes a new page, the same key updates the page's properties.
  Q_PROPERTY(QString rightPane READ rightPane NOTIFY viewChanged)
  Q_PROPERTY(QString pageKey READ pageKey NOTIFY viewChanged)
  Q_PROPERTY(QVariantMap pageProperties READ pageProperties NOTIFY viewChanged)
  Q_PROPERTY(bool infoPanelShown READ infoPanelShown NOTIFY viewChanged)
  Q_PROPERTY(bool infoPanelOpen READ infoPanelOpen NOTIFY viewChanged)
  // The user id the create-chat menu is given; -1 while none is known.
  Q_PROPERTY(qint64 selfUserId READ selfUserId NOTIFY viewChanged)

 public:
  // The holders the screen works with; the view's own come from the application.
  struct Holders {
    std::shared_ptr<MessengerCubit> messenger;
    std::shared_ptr<InfoPanelCubit> infoPanel;
    std::shared_ptr<CallCubit> call;
    std::shared_ptr<RealTimeCubit> realTime;
    std::shared_ptr<DraftsCubit> drafts;
    std::shared_ptr<SettingsCubit> settings;
    std::shared_ptr<OrganizationsCubit> organizations;
    std::shared_ptr<ProfileCubit> profile;
    std::shared_ptr<OpenChatMixin> openChat;
    // Nothing loads while it reports signed out; none counts as signed in.
    std::shared_ptr<AuthCubit> auth;
    // The pages over the shell, which a change of layout hands the conversation to and from.
    QPointer<AppRouter> router;
  };

  // Where the create-chat menu goes in a window of W × H for a tap at (x, y).
  struct MenuPlacement {
    qreal left = 0;
    // Opening down: the card's top edge at `top`; opening up: its bottom edge at `bottom` from the window's bottom.
    bool opensDown = true;
    qreal top = 0;
    qreal bottom = 0;
  };
  static constexpr qreal kMenuWidth = 260;
  static MenuPlacement createChatMenuPlacement(QPointF tap, qreal windowWidth, qreal windowHeight);

  // The kind of the app bar's title, in the first case that applies.
  static QString appBarTitleKind(bool connecting, bool wide, int selectedFolderIndex, bool isTopicsOpen);
  // The narrow leading button: the back arrow while the sheet is open and swiped at most a quarter.
  static bool leadingShowsBack(bool isTopicsOpen, qreal dismissProgress);
  // Its turn in full turns: follows the swipe up to a half while the sheet is open.
  static qreal leadingTurnFor(bool isTopicsOpen, qreal dismissProgress);

  explicit MessengerViewState(QObject* parent = nullptr);
  ~MessengerViewState() override;

  void classBegin() override {}
  // Takes the holders from the application unless they were given, then starts.
  void componentComplete() override;
  void setHolders(Holders holders) { holders_ = std::move(holders); }
  // Sets up as the screen does when it is first shown.
  void start();

  qreal windowWidth() const { return windowWidth_; }
  void setWindowWidth(qreal width);
  bool wide() const;
  bool ready() const { return ready_; }

  QString titleKind() const;
  QString titleText() const;
  bool showTitleSpinner() const;
  bool leadingIsBack() const { return leadingShowsBack(isTopicsOpen_, topicsDismissProgress_); }
  qreal leadingTurn() const { return leadingTurnFor(isTopicsOpen_, topicsDismissProgress_); }
  QString searchQuery() const { return searchQuery_; }
  bool isSearchVisible() const { return isSearchVisible_; }
  bool isPinOrdering() const { return isPinOrdering_; }
  bool isSavingPinOrder() const { return isSavingPinOrder_; }
  bool isTopicsOpen() const { return isTopicsOpen_; }
  qreal topicsDismissProgress() const { return topicsDismissProgress_; }
  QVariantList folders() const;
  int selectedFolderIndex() const;
  QString selectedFolderUuid() const;

  bool isListEmpty() const;
  bool showsNoAnswer() const;
  bool showsConnecting() const;
  qint64 selectedChatId() const;
  bool selectedChatHasTopics() const;
  QVariant selectedChannelId() const;
  QVariant selectedChatColor() const;

  QString rightPane() const;
  QString pageKey() const;
  QVariantMap pageProperties() const;
  bool infoPanelShown() const;
  bool infoPanelOpen() const;

  qint64 selfUserId() const;

  const QList<PinnedChatOrderUpdate>& pendingPinOrder() const { return pendingPinOrder_; }
  const std::optional<QRectF>& lastDockRect() const { return lastDockRect_; }

  // Search.
  Q_INVOKABLE void onSearchChanged(const QString& text);
  Q_INVOKABLE void clearSearch();
  // A user scroll of the chat list by `delta` pixels (positive towards the end).
  Q_INVOKABLE void onUserScroll(qreal delta);

  // Chat list.
  Q_INVOKABLE void chatTapped(qint64 chatId);
  // The order list of the last drag: [{uuid, orderIndex}].
  Q_INVOKABLE void setPendingPinOrder(const QVariantList& order);
  void setPendingPinOrder(QList<PinnedChatOrderUpdate> order);

  // Folders.
  Q_INVOKABLE void selectFolder(int index);
  Q_INVOKABLE void handleOrderPinning(int index);
  Q_INVOKABLE void savePinnedChatOrder();
  QCoro::Task<> savePinnedChatOrderTask();

  // Topics sheet.
  Q_INVOKABLE void closeTopics();
  // Back action while the sheet is open: only the mark is cleared.
  Q_INVOKABLE bool handleBack();
  Q_INVOKABLE void topicsDismissed();
  Q_INVOKABLE void setTopicsDismissProgress(qreal progress);

  // Create-chat menu: where it goes for a tap in scene coordinates of a W × H window.
  Q_INVOKABLE QVariantMap createChatMenuAt(qreal x, qreal y, qreal windowWidth, qreal windowHeight) const;

  // Info panel toggles of the conversation pages.
  Q_INVOKABLE void toggleDmInfo();
  Q_INVOKABLE void toggleChannelInfo();
  Q_INVOKABLE void closeInfoPanel();

  // Call dock: after each frame, with the panel's rectangle in window coordinates
  // while a call is active, or without one when no call is active.
  Q_INVOKABLE void reportCallDockRect(const QRectF& rect);
  Q_INVOKABLE void clearDockRectIfNeeded();
  Q_INVOKABLE void returnToCall();

  // The application came back to the foreground.
  Q_INVOKABLE void onResumed();
  // Asks the selected organization's server again: its first page and its connection.
  Q_INVOKABLE void retry();

 Q_SIGNALS:
  void layoutChanged();
  void readyChanged();
  void viewChanged();
  void searchChanged();
  void pinOrderingChanged();
  void topicsChanged();
  // Clear the search field.
  void searchFieldCleared();
  // The conversation of the right pane takes the keys.
  void conversationFocusRequested();

 private:
  QCoro::Task<> getInitialData();
  void onOrganizationsState();
  void onSettingsState();
  void applySortingPreferences();
  void checkUser();
  bool signedIn() const;
  void onAuthState();
  void onRealTimeState();
  // The first page and the own user again, with the reason hidden while they load.
  void reload(bool reconnect);
  // The first loads of the selected organization, once signed in.
  void beginLoading();
  void setReady(bool ready);
  void setTopics(bool open, qreal progress);
  void endPinOrdering();
  // After the window crossed the narrow/wide line: the layout that width starts with, same conversation open.
  void handOverLayout();
  // Whether a conversation was handed over.
  bool toWideLayout();
  bool toNarrowLayout();
  // After a holder's state change: viewChanged only when a value the view reads changed.
  void refreshView();
  void followInfoPanel();
  QVariantList viewValues() const;

  Holders holders_;
  QList<QMetaObject::Connection> connections_;
  bool started_ = false;
  // The selected organization's first loads ran since the last sign-in.
  bool loading_ = false;
  qreal windowWidth_ = 1280;
  // The layout the conversation was last handed over to, and the keys' place before the crossing.
  bool handedOverWide_ = true;
  QPointer<QQuickItem> focusBeforeCrossing_;
  bool ready_ = false;
  quint64 initialDataRun_ = 0;
  // A Retry's loads are running: the reason gives way to the spinner meanwhile.
  bool retrying_ = false;
  // Last seen: the keyring was locked; the selected organization's connection was active.
  bool keyringLocked_ = false;
  bool selectedActive_ = false;
  std::optional<qint64> lastOrganizationId_;
  bool lastPrioritizePersonalUnread_ = false;
  bool lastPrioritizeUnmutedUnreadChannels_ = false;

  QString searchQuery_;
  bool isSearchVisible_ = true;
  bool isPinOrdering_ = false;
  bool isSavingPinOrder_ = false;
  QList<PinnedChatOrderUpdate> pendingPinOrder_;
  // The folder the pending order was dragged in.
  QString pendingPinOrderFolder_;
  bool isTopicsOpen_ = false;
  qreal topicsDismissProgress_ = 0;
  std::optional<QRectF> lastDockRect_;
  QVariantList lastViewValues_;
};
