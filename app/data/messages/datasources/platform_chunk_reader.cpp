/*
 * Serves a file in chunks from memory or from disk behind one interface, the factory at the end
 * choosing which. Disk reads seek before each read, so chunks may be asked for in any order or
 * repeated. Failures on disk surface as exceptions, while a range outside a byte array gives an
 * empty chunk.
 */
#include "data/messages/datasources/platform_chunk_reader.h"

#include "data/messages/datasources/state_error.h"
#include "data/messages/dto/upload_file_dto.h"

#include <stdexcept>

QByteArray MemoryChunkReader::slice(qint64 offset, qint64 count) const {
  const qint64 size = bytes_.size();
  // Comparing with the remainder keeps offset + count from overflowing on a huge count. With 10
  // bytes, offset 8 and count 5, 5 > 2 makes the end 10, so 2 bytes come back.
  const qint64 end = count > size - offset ? size : offset + count;
  if (offset < 0 || offset >= size || offset >= end) return {};
  if (offset == 0 && end == size) return bytes_;
  // A copy, not a view: the network layer may still read a chunk after an
  // aborted upload has dropped the reader.
  return bytes_.mid(offset, end - offset);
}

void IoChunkReader::openFile() {
  auto file = std::make_unique<QFile>(path_);
  if (!file->open(QIODevice::ReadOnly)) {
    throw std::runtime_error(("Cannot open " + path_ + ": " + file->errorString()).toStdString());
  }
  // Stored only once open, so a non-null file_ means an open file.
  file_ = std::move(file);
}

QCoro::Task<> IoChunkReader::open() {
  openFile();
  co_return;
}

QCoro::Task<qint64> IoChunkReader::length() {
  // Opens on demand, as read() does, so a call without open() or after close() still works.
  if (!file_) openFile();
  co_return file_->size();
}

QCoro::Task<QByteArray> IoChunkReader::read(qint64 offset, qint64 count) {
  if (!file_) openFile();
  if (!file_->seek(offset)) throw std::runtime_error(("Cannot seek in " + path_).toStdString());
  QByteArray chunk = file_->read(count);
  // An empty result alone may just be the end of the file; the error state tells a failed read
  // apart.
  if (chunk.isNull() && file_->error() != QFileDevice::NoError) {
    throw std::runtime_error(("Cannot read " + path_ + ": " + file_->errorString()).toStdString());
  }
  co_return chunk;
}

QCoro::Task<> IoChunkReader::close() {
  if (file_) {
    file_->close();
    file_.reset();
  }
  co_return;
}

std::shared_ptr<PlatformChunkReader> createPlatformChunkReader(const UploadFileRequestDto& request) {
  if (request.file.hasBytes()) return std::make_shared<MemoryChunkReader>(*request.file.bytes);
  if (request.file.hasPath()) return std::make_shared<IoChunkReader>(*request.file.path);
  throw StateError(QStringLiteral("PlatformChunkReader: neither bytes nor path provided"));
}
