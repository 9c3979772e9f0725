#pragma once

#include <QObject>
#include <QString>

// Cancels the requests that carry it; once cancelled it stays cancelled.
class CancelToken : public QObject {
  Q_OBJECT

 public:
  explicit CancelToken(QObject* parent = nullptr) : QObject(parent) {}

  void cancel(const QString& reason = {}) {
    if (cancelled_) return;
    cancelled_ = true;
    reason_ = reason;
    Q_EMIT cancelled();
  }
  bool isCancelled() const { return cancelled_; }
  const QString& reason() const { return reason_; }

 Q_SIGNALS:
  void cancelled();

 private:
  bool cancelled_ = false;
  QString reason_;
};
