#pragma once

// Shared by the fuzz targets: the input as Qt bytes and text.

#include <QByteArray>
#include <QString>

#include <time.h>

#include <cstdio>
#include <cstdlib>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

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

// A reader's cost per input is the processor time of the thread that reads (what
// other work on a busy machine changes least), held against an ordinary input of
// the same size read in turns with it, the best of a few turns on each side. The
// costliest linear shapes found so far (stray, self-closing and misnested tags
// through the plain text) cost about four times an ordinary input; formatting the
// parser makes again without bounds, fifteen times and more at the fuzzers' sizes
// (the parser itself runs without the sanitizers' slowdown).
inline constexpr qint64 kPlainTimes = 10;
inline constexpr qint64 kPlainSlackMs = 25;
inline constexpr int kPlainTurns = 3;

// The processor time the calling thread has used, in milliseconds.
inline qint64 threadMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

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

// Runs `read` on `input` (last, so what `read` keeps is the input's); aborts when
// it costs more than kPlainTimes times `plainOfSize(input.size())` and the slack,
// in the best of kPlainTurns turns of each.
template <class Input, class Plain, class Read>
void readWithinLimit(const char* what, const Input& input, Plain&& plainOfSize, Read&& read) {
  auto timed = [&](const Input& given) {
    const qint64 start = threadMilliseconds();
    read(given);
    return threadMilliseconds() - start;
  };
  qint64 elapsed = timed(input);
  if (elapsed <= kPlainSlackMs) return;
  const Input plain = plainOfSize(input.size());
  qint64 plainElapsed = std::numeric_limits<qint64>::max();
  for (int turn = 0; turn < kPlainTurns; ++turn) {
    plainElapsed = std::min(plainElapsed, timed(plain));
    elapsed = std::min(elapsed, timed(input));
    if (elapsed <= kPlainTimes * plainElapsed + kPlainSlackMs) return;
  }
  std::fprintf(stderr, "%s took %lld ms for %lld characters, a plain body %lld ms\n", what,
               static_cast<long long>(elapsed), static_cast<long long>(input.size()),
               static_cast<long long>(plainElapsed));
  std::abort();
}
