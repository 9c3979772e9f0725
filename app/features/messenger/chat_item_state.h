#pragma once

#include "features/messenger/chat_list_controller.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>


// One chat row's own state: its channel topics unfolded, a pin request running,
// all topics shown. Lives as long as the row.
class ChatItemState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(ChatListController* controller READ controller WRITE setController NOTIFY controllerChanged)
  Q_PROPERTY(double chatId READ chatId WRITE setChatId NOTIFY chatIdChanged)
  Q_PROPERTY(bool isExpanded READ isExpanded NOTIFY isExpandedChanged)
  Q_PROPERTY(bool isPinLoading READ isPinLoading NOTIFY isPinLoadingChanged)
  Q_PROPERTY(bool showAllTopics READ showAllTopics WRITE setShowAllTopics NOTIFY showAllTopicsChanged)
  Q_PROPERTY(int topicLimit READ topicLimit CONSTANT)

 public:
  // Topics an unfolded row shows before "Show More".
  static constexpr int shownTopics = 10;

  explicit ChatItemState(QObject* parent = nullptr);

  int topicLimit() const { return shownTopics; }
  ChatListController* controller() const { return controller_; }
  void setController(ChatListController* controller);
  double chatId() const { return double(chatId_); }
  void setChatId(double chatId);
  bool isExpanded() const { return isExpanded_; }
  bool isPinLoading() const { return isPinLoading_; }
  bool showAllTopics() const { return showAllTopics_; }
  void setShowAllTopics(bool value);

  // A tap on the row. A channel folds or unfolds (wide) or loads its topics
  // (narrow); `tapped` follows unless a wide channel folded.
  Q_INVOKABLE void tap(bool wide);
  // The expand arrow: folds or unfolds, loading topics the chat lacks; never `tapped`.
  Q_INVOKABLE void toggleExpanded();
  Q_INVOKABLE void togglePin();

 Q_SIGNALS:
  void controllerChanged();
  void chatIdChanged();
  void isExpandedChanged();
  void isPinLoadingChanged();
  void showAllTopicsChanged();
  void tapped();

 private:
  void setExpanded(bool value);
  void setPinLoading(bool value);

  QPointer<ChatListController> controller_;
  qint64 chatId_ = 0;
  bool isExpanded_ = false;
  bool isPinLoading_ = false;
  bool showAllTopics_ = false;
};
