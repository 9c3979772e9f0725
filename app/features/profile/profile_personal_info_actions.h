#pragma once

#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class ProfileCubit;

// The link that shares a profile: the base URL, "/#user/" and the id.
QString profileShareLink(const QString& baseUrl, qint64 userId);

// The personal-information page's actions on the own profile.
class ProfilePersonalInfoActions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The application's ProfileCubit unless set.
  Q_PROPERTY(QObject* profileCubit READ profileCubitObject WRITE setProfileCubitObject NOTIFY profileCubitChanged)

 public:
  explicit ProfilePersonalInfoActions(QObject* parent = nullptr);

  QObject* profileCubitObject() const;
  void setProfileCubitObject(QObject* cubit);

  // Copies the share link to the clipboard and gives it.
  Q_INVOKABLE QString shareProfile(qint64 userId) const;
  // Sends the dialog's result; an HTTP or server refusal shows as an error snack bar
  // over `context` while it exists. Resolves to whether the status was saved.
  Q_INVOKABLE QCoro::QmlTask saveStatus(QQuickItem* context, const QString& text, const QString& emojiName,
                                        const QString& emojiCode);
  QCoro::Task<bool> saveStatusTask(QPointer<QQuickItem> context, QString text, QString emojiName, QString emojiCode);

 Q_SIGNALS:
  void profileCubitChanged();

 private:
  ProfileCubit* cubit() const;

  QPointer<ProfileCubit> cubit_;
};
