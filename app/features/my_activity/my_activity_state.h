#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class DraftsCubit;
class MessengerCubit;
class OpenChatMixin;
class ProfileCubit;

// The five personal entries (Favorite, starred, mentions, reactions, drafts):
// their counts and where each opens. Shown by the home's desktop block and by
// the my-activity page.
class MyActivityState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT

  // Wider than 1024 px the lists open beside the chat list, else as pages.
  Q_PROPERTY(qreal windowWidth READ windowWidth WRITE setWindowWidth NOTIFY windowWidthChanged)
  // The page's list opens Favorite as a page on narrow windows; the desktop block never does.
  Q_PROPERTY(bool inList READ inList WRITE setInList NOTIFY windowWidthChanged)
  Q_PROPERTY(int mentionsUnreadCount READ mentionsUnreadCount NOTIFY countsChanged)
  Q_PROPERTY(int draftsCount READ draftsCount NOTIFY countsChanged)
  Q_PROPERTY(qint64 userId READ userId NOTIFY countsChanged)
  // The entry whose page the messenger shows beside the list (the self chat for
  // Favorite); -1 for none.
  Q_PROPERTY(int shownEntry READ shownEntry NOTIFY countsChanged)

 public:
  enum Entry { Favorite, Starred, Mentions, Reactions, Drafts };
  Q_ENUM(Entry)

  struct Holders {
    std::shared_ptr<MessengerCubit> messenger;
    std::shared_ptr<DraftsCubit> drafts;
    std::shared_ptr<ProfileCubit> profile;
    std::shared_ptr<OpenChatMixin> openChat;
  };

  explicit MyActivityState(QObject* parent = nullptr);
  ~MyActivityState() override;

  void classBegin() override {}
  // Takes the holders from the application unless they were given.
  void componentComplete() override;
  void setHolders(Holders holders);
  // Where a named route goes (the router by default).
  void setNavigator(std::function<void(const QString& name, const QVariantMap& params)> push) {
    push_ = std::move(push);
  }

  qreal windowWidth() const { return windowWidth_; }
  void setWindowWidth(qreal width);
  bool inList() const { return inList_; }
  void setInList(bool inList);
  int mentionsUnreadCount() const;
  int draftsCount() const;
  // -1 while the profile has not loaded.
  qint64 userId() const;
  int shownEntry() const { return shownEntry_; }

  Q_INVOKABLE void open(int entry);

 Q_SIGNALS:
  void windowWidthChanged();
  void countsChanged();

 private:
  void watch();
  // Recounts what changed since the last count; countsChanged only when a count changed.
  void refreshCounts();

  struct MentionsKey {
    quint64 messages = 0;  // the loaded list's identity
    qsizetype messagesSize = -1;
    const void* unread = nullptr;
    qsizetype unreadSize = -1;
    bool operator==(const MentionsKey&) const = default;
  };

  Holders holders_;
  std::function<void(const QString&, const QVariantMap&)> push_;
  QList<QMetaObject::Connection> connections_;
  qreal windowWidth_ = 1280;
  bool inList_ = false;
  // The mention count is read over every loaded message: counted again only
  // when the loaded or the unread messages are other lists than last time.
  MentionsKey mentionsKey_;
  int mentionsUnreadCount_ = 0;
  int draftsCount_ = 0;
  qint64 userId_ = -1;
  int shownEntry_ = -1;
};
