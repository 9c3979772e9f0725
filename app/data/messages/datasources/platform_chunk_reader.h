#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

struct UploadFileRequestDto;

// Random access to the file of a resumable upload: open, length, reads, close.
class PlatformChunkReader {
 public:
  virtual ~PlatformChunkReader() = default;

  virtual QCoro::Task<> open() = 0;
  virtual QCoro::Task<qint64> length() = 0;
  // Up to `count` bytes from `offset`; fewer at the end, none past it.
  virtual QCoro::Task<QByteArray> read(qint64 offset, qint64 count) = 0;
  virtual QCoro::Task<> close() = 0;
};

// Reads chunks of a byte array. Each chunk owns its bytes, so it may outlive the reader.
class MemoryChunkReader : public PlatformChunkReader {
 public:
  explicit MemoryChunkReader(QByteArray bytes) : bytes_(std::move(bytes)) {}

  QCoro::Task<> open() override { co_return; }
  QCoro::Task<qint64> length() override { co_return bytes_.size(); }
  QCoro::Task<QByteArray> read(qint64 offset, qint64 count) override { co_return slice(offset, count); }
  QCoro::Task<> close() override { co_return; }

  // The bytes from offset up to offset + count (or the end); empty outside the array.
  QByteArray slice(qint64 offset, qint64 count) const;

 private:
  QByteArray bytes_;
};

// Reads a file on disk one chunk at a time.
class IoChunkReader : public PlatformChunkReader {
 public:
  explicit IoChunkReader(QString path) : path_(std::move(path)) {}

  // Throws std::runtime_error when the file cannot be opened or read.
  QCoro::Task<> open() override;
  QCoro::Task<qint64> length() override;
  QCoro::Task<QByteArray> read(qint64 offset, qint64 count) override;
  QCoro::Task<> close() override;

 private:
  void openFile();

  QString path_;
  std::unique_ptr<QFile> file_;
};

// Bytes when the picked file has some, else its path; throws StateError
// "PlatformChunkReader: neither bytes nor path provided" for neither.
std::shared_ptr<PlatformChunkReader> createPlatformChunkReader(const UploadFileRequestDto& request);
