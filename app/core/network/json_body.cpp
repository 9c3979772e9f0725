#include "core/network/json_body.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace {

QJsonValue parseNow(const QByteArray& body) {
  const QByteArrayView text = QByteArrayView(body).trimmed();
  if (text.isEmpty()) return QJsonValue(QJsonValue::Null);
  QJsonParseError error;
  // An object or an array parses as it is: a large answer is not copied first.
  if (text.front() == '{' || text.front() == '[') {
    const auto doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) return QJsonValue(QJsonValue::Undefined);
    return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
  }
  // Wrapped in an array so scalars parse as well.
  const auto doc = QJsonDocument::fromJson("[" + body + "]", &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) {
    return QJsonValue(QJsonValue::Undefined);
  }
  return doc.array().first();
}

// Bodies from this size on are parsed by the aside thread.
constexpr qsizetype kAsideSize = 64 * 1024;

// A thread that parses large bodies while the caller waits. A large tree is many small
// pieces that live only until the answer is read; made on this thread they come and go
// in its own heap instead of between the data the caller keeps, which would leave the
// caller's heap full of holes that are never given back.
class AsideParser {
 public:
  ~AsideParser() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

  QJsonValue parse(const QByteArray& body) {
    std::packaged_task<QJsonValue()> job([&body] { return parseNow(body); });
    std::future<QJsonValue> result = job.get_future();
    {
      std::lock_guard lock(mutex_);
      if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return result.get();
  }

 private:
  void run() {
    for (;;) {
      std::packaged_task<QJsonValue()> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<QJsonValue()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace

QJsonValue parseJsonBody(const QByteArray& body) {
  if (body.size() < kAsideSize) return parseNow(body);
  static AsideParser parser;
  return parser.parse(body);
}

QByteArray encodeJsonBody(const QJsonValue& value) {
  if (value.isObject()) return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
  if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
  if (value.isUndefined()) return "null";
  const auto wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return wrapped.mid(1, wrapped.size() - 2);
}
