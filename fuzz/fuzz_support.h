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
// Below that, a reader may take at most this many times what it takes for an ordinary
// input of the same size, and some slack: at the fuzzers' input sizes the costly
// shapes found so far stay under the limit above, at several times a plain input's time.
inline constexpr qint64 kPlainTimes = 4;
inline constexpr qint64 kPlainSlackMs = 25;

// An ordinary message of `size` characters: paragraphs of words with some marks and links.
inline QString fuzzPlainBody(qsizetype size) {
  const QString paragraph = QStringLiteral(
      "<p>Plain words with <strong>some</strong> marks and <a href=\"https://example.org/a\">a link</a> "
      "as people write them, nothing nested.</p>\n");
  return paragraph.repeated(size / paragraph.size() + 1).left(size);
}
// An ordinary page of `size` bytes: a head of ordinary tags.
inline QByteArray fuzzPlainPage(qsizetype size) {
  const QByteArray tag = R"(<meta name="k" content="v">)";
  return ("<!doctype html><html><head>" + tag.repeated(size / tag.size() + 1)).left(size);
}

// Runs `read` on `input`; aborts when it takes longer than the limit, or (when it
// takes more than the slack at all) longer than the plain limit in the best of two
// runs against `plainOfSize(input.size())`.
template <class Input, class Plain, class Read>
void readWithinLimit(const char* what, const Input& input, Plain&& plainOfSize, Read&& read) {
  auto timed = [&](const Input& given) {
    QElapsedTimer timer;
    timer.start();
    read(given);
    return timer.elapsed();
  };
  qint64 elapsed = timed(input);
  const long long size = static_cast<long long>(input.size());
  if (elapsed > kReaderLimitMs) {
    std::fprintf(stderr, "%s took %lld ms for %lld characters\n", what, static_cast<long long>(elapsed), size);
    std::abort();
  }
  if (elapsed <= kPlainSlackMs) return;
  const Input plain = plainOfSize(input.size());
  const qint64 plainElapsed = std::min(timed(plain), timed(plain));
  // The input is read last: what `read` keeps is its own.
  elapsed = std::min(elapsed, timed(input));
  if (elapsed > kPlainTimes * plainElapsed + kPlainSlackMs) {
    std::fprintf(stderr, "%s took %lld ms for %lld characters, a plain body %lld ms\n", what,
                 static_cast<long long>(elapsed), size, static_cast<long long>(plainElapsed));
    std::abort();
  }
}
