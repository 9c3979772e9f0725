#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class CreateChatCubit;
class OpenChatMixin;

// What the create-topic dialog shows and does: the name with its check (shown
// from the first edit on, or after "Create"), and opening the channel on it.
// Nothing is sent: the topic starts with its first message.
class CreateTopicDialogState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the topic menus")
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
  Q_PROPERTY(QString nameErrorText READ nameErrorText NOTIFY errorChanged)
  Q_PROPERTY(bool isPending READ isPending NOTIFY pendingChanged)

 public:
  // `channelId`: the channel that gets the topic. `context`: the view the channel opens from.
  CreateTopicDialogState(std::optional<qint64> channelId, std::shared_ptr<CreateChatCubit> createChat,
                         std::shared_ptr<OpenChatMixin> opener, qint64 maxNameLength, QObject* context = nullptr,
                         QObject* parent = nullptr);
  ~CreateTopicDialogState() override;

  QString name() const { return name_; }
  void setName(const QString& name);
  QString nameErrorText() const { return shownError_.value_or(QString()); }
  bool isPending() const;
  qint64 maxNameLength() const { return maxNameLength_; }

  // Checks the name; when it passes, closes and opens the channel on the name as typed.
  Q_INVOKABLE void submit();
  Q_INVOKABLE void dismiss();

 Q_SIGNALS:
  void nameChanged();
  void errorChanged();
  void pendingChanged();
  void closeRequested();

 private:
  std::optional<QString> validate() const;
  void showError(std::optional<QString> error);

  std::optional<qint64> channelId_;
  std::shared_ptr<CreateChatCubit> createChat_;
  std::shared_ptr<OpenChatMixin> opener_;
  qint64 maxNameLength_;
  QPointer<QObject> context_;
  QString name_;
  bool dismissed_ = false;
  std::optional<QString> shownError_;
};
