#pragma once

#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <stdexcept>

// A failure of the operating system's secure store.
class SecureStoreException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Text values by text key in a store protected by the operating system.
class SecureStore {
 public:
  virtual ~SecureStore() = default;
  virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
  virtual QCoro::Task<> write(QString key, QString value) = 0;
  // Deleting a missing key is no failure.
  virtual QCoro::Task<> remove(QString key) = 0;
  // Names the stored entry of `key` for people who browse the store; the key
  // and the value stay as they are. Stores without names ignore it.
  virtual QCoro::Task<> label(QString key, QString label) { co_return; }

  // A locked keyring asks the user to unlock it at most once per start and once
  // after each call of this (the user's Retry); other reads of a locked entry
  // fail at once without asking.
  static void allowUnlockPrompt();
};

// The Secret Service (Linux) or Credential Manager (Windows) through QtKeychain,
// never its insecure fallback.
class KeychainSecureStore : public SecureStore {
 public:
  explicit KeychainSecureStore(QString service = QStringLiteral("Tavrel"));
  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<> write(QString key, QString value) override;
  QCoro::Task<> remove(QString key) override;
  // Sets the Secret Service label of the entry (Linux); a failure only logs.
  QCoro::Task<> label(QString key, QString label) override;

 private:
  QString service_;
};

// A store in memory, for tests.
class InMemorySecureStore : public SecureStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<> write(QString key, QString value) override;
  QCoro::Task<> remove(QString key) override;

  const QHash<QString, QString>& entries() const { return entries_; }

 private:
  QHash<QString, QString> entries_;
};
