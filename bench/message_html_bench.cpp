// Message bodies: gumbo's bare parse of a page of message HTML next to our parse
// plus block building (and the preview links from the same parse), for the demo organization's
// messages and for a generated 1,000-message page.

#include "fixtures/message_fixture.h"

#include "core/widgets/message/message_html_blocks.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gumbo.h>

#include <random>

namespace {

const QString kBase = QStringLiteral("https://chat.example.com");

const QStringList& demoContents() {
  static const QStringList contents = [] {
    QFile fixture(QStringLiteral(TAVREL_DEVSERVER_FIXTURE));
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

const QStringList& pick(int which) { return which == 0 ? demoContents() : generatedContents(); }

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

}  // namespace

// Argument 0: the demo fixture's messages; 1: the generated 1,000-message page.
BENCHMARK(BM_MessageHtml_BareGumbo)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MessageHtml_Blocks)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MessageHtml_BlocksAndPreviewLinks)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
