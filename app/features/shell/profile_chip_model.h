#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class ProfileCubit;

// The signed-in user as the profile chip and the bottom bar show it: name,
// avatar and role label; empty texts while there is no user.
class ProfileChipModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made in C++")
  Q_PROPERTY(bool hasUser READ hasUser NOTIFY changed)
  Q_PROPERTY(QString fullName READ fullName NOTIFY changed)
  Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY changed)
  Q_PROPERTY(QString roleLabel READ roleLabel NOTIFY changed)

 public:
  explicit ProfileChipModel(ProfileCubit* profile, QObject* parent = nullptr);

  bool hasUser() const;
  QString fullName() const;
  QString avatarUrl() const;
  // In the current language.
  QString roleLabel() const;

 Q_SIGNALS:
  void changed();

 private:
  QPointer<ProfileCubit> profile_;
};
