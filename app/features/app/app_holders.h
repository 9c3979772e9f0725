#pragma once

// The application-wide state holders, provided to every view from the
// container: each is taken at its first read and kept for the life of the
// application. Views read them as `Holders.authCubit`, `Holders.profileCubit`...
// A holder whose type is not registered reads as null.

#include "core/dependency_injection/container.h"

#include <QHash>
#include <QObject>
#include <QQmlEngine>

#include <memory>
#include <typeindex>

class AuthCubit;
class ThemeCubit;

class AppHolders : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Holders)
  QML_SINGLETON
  Q_PROPERTY(QObject* updateCubit READ updateCubit CONSTANT)
  Q_PROPERTY(QObject* authCubit READ authCubit CONSTANT)
  Q_PROPERTY(QObject* realTimeCubit READ realTimeCubit CONSTANT)
  Q_PROPERTY(QObject* profileCubit READ profileCubit CONSTANT)
  Q_PROPERTY(QObject* emojiKeyboardCubit READ emojiKeyboardCubit CONSTANT)
  Q_PROPERTY(QObject* allChatsCubit READ allChatsCubit CONSTANT)
  Q_PROPERTY(QObject* organizationsCubit READ organizationsCubit CONSTANT)
  Q_PROPERTY(QObject* settingsCubit READ settingsCubit CONSTANT)
  Q_PROPERTY(QObject* themeCubit READ themeCubit CONSTANT)
  Q_PROPERTY(QObject* callCubit READ callCubit CONSTANT)
  Q_PROPERTY(QObject* channelChatCubit READ channelChatCubit CONSTANT)
  Q_PROPERTY(QObject* chatCubit READ chatCubit CONSTANT)
  Q_PROPERTY(QObject* notificationsCubit READ notificationsCubit CONSTANT)
  Q_PROPERTY(QObject* infoPanelCubit READ infoPanelCubit CONSTANT)
  Q_PROPERTY(QObject* logsCubit READ logsCubit CONSTANT)
  Q_PROPERTY(QObject* messengerCubit READ messengerCubit CONSTANT)
  Q_PROPERTY(QObject* draftsCubit READ draftsCubit CONSTANT)
  Q_PROPERTY(QObject* downloadFilesCubit READ downloadFilesCubit CONSTANT)
  Q_PROPERTY(QObject* messagesCubit READ messagesCubit CONSTANT)
  Q_PROPERTY(QObject* messagesSelectCubit READ messagesSelectCubit CONSTANT)
  Q_PROPERTY(QObject* muteCubit READ muteCubit CONSTANT)

 public:
  // No default constructor: QML must take the shared instance through create().
  explicit AppHolders(Container& container, QObject* parent = nullptr);

  static AppHolders* instance();
  static AppHolders* create(QQmlEngine*, QJSEngine*);

  QObject* updateCubit();
  QObject* authCubit();
  QObject* realTimeCubit();
  QObject* profileCubit();
  QObject* emojiKeyboardCubit();
  QObject* allChatsCubit();
  QObject* organizationsCubit();
  QObject* settingsCubit();
  QObject* themeCubit();
  QObject* callCubit();
  QObject* channelChatCubit();
  QObject* chatCubit();
  QObject* notificationsCubit();
  QObject* infoPanelCubit();
  QObject* logsCubit();
  QObject* messengerCubit();
  QObject* draftsCubit();

  // The kept holder of type T (taken now when not yet read); null while T is not registered.
  template <class T>
  T* get() {
    return static_cast<T*>(holder<T>());
  }
  QObject* downloadFilesCubit();
  QObject* messagesCubit();
  // One selection for the whole application.
  QObject* messagesSelectCubit();
  // One mute holder serves every caller.
  QObject* muteCubit();

  // The holder of type T as the views see it; null while T is not registered.
  template <class T>
  std::shared_ptr<T> shared() {
    if (!holder<T>()) return nullptr;
    return std::static_pointer_cast<T>(kept_.value(std::type_index(typeid(T))));
  }

  // Whether a holder has been read.
  template <class T>
  bool wasRead() const {
    return kept_.contains(std::type_index(typeid(T)));
  }

  // Forgets every kept holder (tests that rebuild the container).
  void reset();

 private:
  // The holder of type T, taken from the container once; null while T is not registered.
  template <class T>
  QObject* holder() {
    const std::type_index type(typeid(T));
    if (auto it = kept_.find(type); it != kept_.end()) return static_cast<QObject*>(static_cast<T*>(it->get()));
    if (!container_.isRegistered<T>()) return nullptr;
    std::shared_ptr<T> made = container_.get<T>();
    kept_.insert(type, made);
    QQmlEngine::setObjectOwnership(made.get(), QQmlEngine::CppOwnership);
    onFirstRead(*made);
    return made.get();
  }
  template <class T>
  void onFirstRead(T&) {}

  Container& container_;
  QHash<std::type_index, std::shared_ptr<void>> kept_;
};

// What a first read starts (defined beside the holders).
template <>
void AppHolders::onFirstRead<AuthCubit>(AuthCubit& cubit);
template <>
void AppHolders::onFirstRead<ThemeCubit>(ThemeCubit& cubit);
