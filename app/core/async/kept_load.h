#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

#include <optional>

// A load begun ahead of the screens that read it (while the splash shows) and kept
// for them: each reader it was begun for takes it once, waiting for its end if it
// still runs, instead of asking the server again. It belongs to one organization;
// a reader it was not kept for, another organization or a drop loads afresh.
class KeptLoad : public QObject {
  Q_OBJECT

 public:
  explicit KeptLoad(QObject* parent = nullptr) : QObject(parent) {}

  // Runs `load` (already started) for `organization`, kept for `readers` (one bit a reader).
  void begin(std::optional<qint64> organization, unsigned readers, QCoro::Task<> load);
  // Whether one was begun and is still kept for this reader and organization.
  bool isKeptFor(unsigned reader, std::optional<qint64> organization) const;
  // Whether one was begun for this organization and has not ended.
  bool isRunningFor(std::optional<qint64> organization) const;
  // Takes it for `reader`: ends once the load has ended (at once when it has).
  QCoro::Task<> take(unsigned reader);
  // What is kept goes; a load still running ends unread.
  void drop();

 Q_SIGNALS:
  void ended();

 private:
  quint64 generation_ = 0;
  std::optional<qint64> organization_;
  unsigned readers_ = 0;
  bool running_ = false;
};
