#pragma once

#include "domain/organizations/entities/organization_entity.h"
#include "domain/real_time_events/entities/connection_entity.h"

#include "core/qml/keyed_list_model.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

class EmojiKeyboardCubit;
class OrganizationsCubit;
class RealTimeCubit;

// The organizations of OrganizationsCubit's state as rows keyed by id, with
// the actions the organization tiles run.
class OrganizationListModel : public KeyedListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made in C++")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role {
    IdRole = Qt::UserRole + 1,
    NameRole,
    ImageUrlRole,
    UnreadCountRole,
    IsSelectedRole,
    ConnectionStateRole,
    ConnectionErrorRole
  };

  // After a switch the emoji keyboard, when given, loads the new organization's emoji.
  explicit OrganizationListModel(OrganizationsCubit* cubit, EmojiKeyboardCubit* emojiKeyboard = nullptr,
                                 QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return static_cast<int>(rows_.size()); }

  // The rows follow the connections' reports of this holder.
  void followConnections(RealTimeCubit* realTime);
  // What a tile shows of its organization's last report: "" (nothing: connected,
  // or no connection asked for), "connecting", "offline" (no network reaches the
  // server), "refused" (the server refuses connections), "noAnswer" (the server
  // takes them and says nothing), "failed" (the registration failed; see the
  // error) or "signedOut".
  static QString connectionState(const std::optional<ConnectionEntity>& report);

  // Selects the organization; organizationSwitched follows when the switch is over.
  Q_INVOKABLE void select(qint64 id);
  // Removes the organization; organizationRemoved follows when it is done.
  Q_INVOKABLE void remove(qint64 id);
  // Adds the organization at a server address the user entered.
  Q_INVOKABLE void add(const QString& url);

 Q_SIGNALS:
  void countChanged();
  void organizationSwitched(qint64 id);
  void organizationRemoved(qint64 id);
  void organizationAdded(const QString& url);

 private:
  struct Row {
    qint64 id = 0;
    QString name;
    QString imageUrl;
    int unreadCount = 0;
    bool isSelected = false;
    QString connectionState;
    QString connectionError;
    friend bool operator==(const Row&, const Row&) = default;
  };

  void sync();
  std::optional<OrganizationEntity> find(qint64 id) const;

  QPointer<OrganizationsCubit> cubit_;
  QPointer<EmojiKeyboardCubit> emojiKeyboard_;
  QPointer<RealTimeCubit> realTime_;
  QList<Row> rows_;
};
