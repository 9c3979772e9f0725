#pragma once

#include <QObject>

#include <concepts>
#include <utility>

// Base of every state holder: what views connect to.
class CubitBase : public QObject {
  Q_OBJECT

public:
  explicit CubitBase(QObject* parent = nullptr) : QObject(parent) {}

  bool isClosed() const { return closed_; }

  // Stops all further states; emits closed() once. Subclasses that override it
  // drop their subscriptions and then call this.
  virtual void close() {
    if (closed_) return;
    closed_ = true;
    Q_EMIT closed();
  }

Q_SIGNALS:
  void stateChanged();
  void closed();

private:
  bool closed_ = false;
};

// A state holder over an immutable value type S.
template <class S>
class Cubit : public CubitBase {
public:
  explicit Cubit(S initial, QObject* parent = nullptr) : CubitBase(parent), state_(std::move(initial)) {}

  const S& state() const { return state_; }

protected:
  // Replaces the state and notifies; ignored once closed, and skipped when
  // the new state equals the current one.
  void emitState(S next) {
    if (isClosed()) return;
    if constexpr (std::equality_comparable<S>) {
      if (next == state_) return;
    }
    state_ = std::move(next);
    Q_EMIT stateChanged();
  }

  // Changes the state in place, so large lists that nobody else shares are not
  // copied, and notifies. Ignored once closed.
  template <class F>
  void mutateState(F&& change) {
    if (isClosed()) return;
    std::forward<F>(change)(state_);
    Q_EMIT stateChanged();
  }

private:
  S state_;
};
