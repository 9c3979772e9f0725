#pragma once

#include <QByteArray>
#include <QIODevice>

// An answer's body as it arrives, for RequestOptions::responseSink; a write past
// the size limit is refused, which ends the request.
class BoundedSink : public QIODevice {
 public:
  explicit BoundedSink(qint64 limit) : limit_(limit) { open(QIODevice::WriteOnly); }
  QByteArray data;

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* bytes, qint64 size) override {
    if (data.size() + size > limit_) return -1;
    data.append(bytes, size);
    return size;
  }

 private:
  qint64 limit_;
};
