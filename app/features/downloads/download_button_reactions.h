#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

class DownloadFilesCubit;

// How the downloads button reacts to the downloads state: a pulse on each new
// duplicate request, and a check mark for a while after the last running download
// ends, unless a download failed. Reacts only to changes after the cubit is set.
class DownloadButtonReactions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* cubit READ cubit WRITE setCubit NOTIFY cubitChanged)
  Q_PROPERTY(int markDuration READ markDuration WRITE setMarkDuration NOTIFY markDurationChanged)
  Q_PROPERTY(bool showFinishedMark READ showFinishedMark NOTIFY showFinishedMarkChanged)

 public:
  explicit DownloadButtonReactions(QObject* parent = nullptr);

  QObject* cubit() const;
  void setCubit(QObject* cubit);
  int markDuration() const { return timer_.interval(); }
  void setMarkDuration(int ms);
  bool showFinishedMark() const { return showFinishedMark_; }

 Q_SIGNALS:
  void cubitChanged();
  void markDurationChanged();
  void showFinishedMarkChanged();
  void pulse();

 private:
  void react();
  void setShowFinishedMark(bool value);

  QPointer<DownloadFilesCubit> cubit_;
  QMetaObject::Connection connection_;
  bool lastIsFinished_ = true;
  int lastTick_ = 0;
  bool showFinishedMark_ = false;
  QTimer timer_;
};
