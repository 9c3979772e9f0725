#pragma once

// Shared by the fuzz targets: the input as Qt bytes and text.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <cstddef>
#include <cstdint>

inline QByteArray fuzzBytes(const std::uint8_t* data, std::size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

inline QString fuzzText(const std::uint8_t* data, std::size_t size) {
  return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// "*N\n" before a text repeats the text after it N times (at most 5 MiB in all), so
// a small seed stands for a large body.
inline QString fuzzRepeated(const QString& input) {
  if (!input.startsWith(QLatin1Char('*'))) return input;
  const qsizetype line = input.indexOf(QLatin1Char('\n'));
  if (line < 0) return input;
  const QString rest = input.mid(line + 1);
  const long long times = input.mid(1, line - 1).toLongLong();
  if (times <= 0 || rest.isEmpty()) return rest;
  const qsizetype limit = 5 * 1024 * 1024;
  return rest.repeated(qsizetype(std::min<long long>(times, limit / rest.size() + 1))).left(limit);
}

// A reader's time limit per input: far above what the largest input the readers take
// costs here (sanitizers included). An input over it is a finding, as a window that
// stops answering is.
inline constexpr qint64 kReaderLimitMs = 1500;

// Runs `read` on an input of `size` characters; aborts when it takes longer than the limit.
template <class Read>
void readWithinLimit(const char* what, qsizetype size, Read&& read) {
  QElapsedTimer timer;
  timer.start();
  read();
  const qint64 elapsed = timer.elapsed();
  if (elapsed > kReaderLimitMs) {
    std::fprintf(stderr, "%s took %lld ms for %lld characters\n", what, static_cast<long long>(elapsed),
                 static_cast<long long>(size));
    std::abort();
  }
}
