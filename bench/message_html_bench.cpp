// Message bodies: gumbo's bare parse of a page of message HTML next to our parse
// plus block building (and the preview links from the same parse), for the demo organization's
// messages and for a generated 1,000-message page; and each read a message gets
// (the body's: blocks, card links, spoken text; a chat-list row's: its line and
// spoken name) beside gumbo's bare parse of the same bytes, with its goal.

#include "fixtures/message_fixture.h"
#include "fixtures/paired_timing.h"

#include "core/widgets/message/html/message_html_blocks.h"
#include "core/widgets/message/html/message_html_limits.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gumbo.h>

#include <random>
#include "support/test_paths.h"

namespace {

const QString kBase = QStringLiteral("https://chat.example.com");

const QStringList& demoContents() {
  static const QStringList contents = [] {
    QFile fixture(testing_support::devserverFixture());
    fixture.open(QIODevice::ReadOnly);
    QStringList out;
    for (const QJsonValue& m : QJsonDocument::fromJson(fixture.readAll())[QStringLiteral("messages")].toArray()) {
      out.append(m[QStringLiteral("content")].toString());
    }
    return out;
  }();
  return contents;
}

const QStringList& generatedContents() {
  static const QStringList contents = [] {
    std::mt19937 rng(7);
    QStringList out;
    for (int n = 0; n < 1000; ++n) out.append(message_fixture::content(int(rng() % 7), n, rng));
    return out;
  }();
  return contents;
}

// Bodies costly to lay out: a 40x40 table and 5 MB of paragraphs.
const QStringList& hostileContents() {
  static const QStringList contents = [] {
    QString table = QStringLiteral("<table><thead><tr>") + QStringLiteral("<th>head</th>").repeated(40) +
                    QStringLiteral("</tr></thead><tbody>");
    for (int r = 0; r < 40; ++r) table += QStringLiteral("<tr>") + QStringLiteral("<td>cell</td>").repeated(40) + "</tr>";
    table += QStringLiteral("</tbody></table>");
    const QString paragraph = QStringLiteral("<p>") + QStringLiteral("lorem ipsum dolor sit amet ").repeated(40) +
                              QStringLiteral("</p>\n");
    return QStringList{table, paragraph.repeated(5 * 1024 * 1024 / int(paragraph.size()))};
  }();
  return contents;
}

// The chat server's own markdown cases, from the shared corpus beside the checkout
// (TAVREL_SHARED_DIR overrides); empty when it is not there.
const QStringList& corpusContents() {
  static const QStringList contents = [] {
    QStringList roots;
    if (qEnvironmentVariableIsSet("TAVREL_SHARED_DIR")) roots.append(qEnvironmentVariable("TAVREL_SHARED_DIR"));
    QDir dir(testing_support::sourceDir());
    for (int up = 0; up < 3 && dir.cdUp(); ++up) roots.append(dir.filePath(QStringLiteral("shared")));
    QStringList out;
    for (const QString& root : roots) {
      QFile file(root + QStringLiteral("/corpus/server-html/cases.json"));
      if (!file.open(QIODevice::ReadOnly)) continue;
      for (const QJsonValue& c : QJsonDocument::fromJson(file.readAll())[QStringLiteral("regular_tests")].toArray()) {
        out.append(c[QStringLiteral("expected_output")].toString());
      }
      break;
    }
    return out;
  }();
  return contents;
}

const QStringList& pick(int which) {
  switch (which) {
    case 0: return demoContents();
    case 1: return generatedContents();
    case 2: return hostileContents();
    default: return corpusContents();
  }
}

void BM_MessageHtml_BareGumbo(benchmark::State& state) {
  const QStringList& contents = pick(int(state.range(0)));
  QList<QByteArray> bytes;
  for (const QString& c : contents) bytes.append(c.toUtf8());
  for (auto _ : state) {
    for (const QByteArray& html : bytes) {
      GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.constData(), size_t(html.size()));
      benchmark::DoNotOptimize(output);
      gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
  }
  state.counters["messages"] = double(contents.size());
}

void BM_MessageHtml_Blocks(benchmark::State& state) {
  const QStringList& contents = pick(int(state.range(0)));
  for (auto _ : state) {
    for (const QString& html : contents) {
      auto blocks = message_html::buildBlocks(html, kBase);
      benchmark::DoNotOptimize(blocks.constData());
    }
  }
  state.counters["messages"] = double(contents.size());
}

// What a message costs the view the first time: its blocks and its card links.
void BM_MessageHtml_BlocksAndPreviewLinks(benchmark::State& state) {
  const QStringList& contents = pick(int(state.range(0)));
  for (auto _ : state) {
    for (const QString& html : contents) {
      auto message = message_html::parseMessage(html, kBase);
      benchmark::DoNotOptimize(message.blocks.constData());
      benchmark::DoNotOptimize(message.previewLinks.constData());
    }
  }
  state.counters["messages"] = double(contents.size());
}

// Each read a message gets once beside gumbo's bare parse of the very bytes it
// parses, in interleaved pairs: at most twice the floor.
template <class Read>
void readAgainstBareGumbo(benchmark::State& state, Read&& read) {
  const QStringList& contents = pick(int(state.range(0)));
  QList<QByteArray> bytes;
  for (const QString& c : contents) bytes.append(message_html::boundedInput(c));
  paired_timing::Pairs pairs(2);
  for (auto _ : state) {
    pairs.measure(
        state,
        [&] {
          for (const QByteArray& html : bytes) {
            GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.constData(), size_t(html.size()));
            benchmark::DoNotOptimize(output);
            gumbo_destroy_output(&kGumboDefaultOptions, output);
          }
        },
        [&] {
          for (const QString& html : contents) read(html);
        });
  }
  pairs.report(state);
  state.counters["messages"] = double(contents.size());
}

// The body's read: blocks, card links and the spoken text of the message row.
void BM_MessageHtml_ReadAgainstBareGumbo(benchmark::State& state) {
  readAgainstBareGumbo(state, [](const QString& html) {
    auto message = message_html::parseMessage(html, kBase);
    benchmark::DoNotOptimize(message.blocks.constData());
  });
}

// A chat-list row's read: its line and its spoken name.
void BM_MessageHtml_LineAgainstBareGumbo(benchmark::State& state) {
  readAgainstBareGumbo(state, [](const QString& html) {
    auto line = message_html::parseLine(html);
    benchmark::DoNotOptimize(line.preview.constData());
  });
}

}  // namespace

// Argument 0: the demo fixture's messages; 1: the generated 1,000-message page;
// 2: a 40x40 table and a 5 MB body; 3: the server's markdown corpus.
BENCHMARK(BM_MessageHtml_BareGumbo)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MessageHtml_Blocks)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MessageHtml_BlocksAndPreviewLinks)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MessageHtml_ReadAgainstBareGumbo)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MessageHtml_LineAgainstBareGumbo)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond);
