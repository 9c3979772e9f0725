// One message's text laid out and drawn, for bodies that are costly to lay out:
// the longest the window's thread is held at once (worst_ms; cold_ms for the first
// round, which also makes the views' types), the time from handing a body to the
// view to the frame that shows it whole (ready_ms).

#include "i18n/translation_provider.h"
#include "navigation/navigation_qml.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <chrono>

namespace {

QString table(int rows, int columns) {
  QString html = QStringLiteral("<table><thead><tr>") + QStringLiteral("<th>head</th>").repeated(columns) +
                 QStringLiteral("</tr></thead><tbody>");
  for (int r = 0; r < rows; ++r) {
    html += QStringLiteral("<tr>") + QStringLiteral("<td>cell %1</td>").arg(r).repeated(columns) + "</tr>";
  }
  return html + QStringLiteral("</tbody></table>");
}

QString body(int which) {
  const QString words = QStringLiteral("lorem ipsum dolor sit amet ").repeated(40);
  switch (which) {
    case 0: return table(40, 40);
    case 1: return table(25, 25);
    case 2: return QStringLiteral("<ul>") + QStringLiteral("<li>item</li>").repeated(2500) + "</ul>";
    case 3: return (QStringLiteral("<p>") + words + QStringLiteral("</p>\n")).repeated(5 * 1024 * 1024 / 1090);
    case 4: return QStringLiteral("<p><b>") + words.repeated(1000) + QStringLiteral("</b></p>");
    case 5: return QStringLiteral("<pre><code>") + QStringLiteral("int x = 0;\n").repeated(90000) + "</code></pre>";
    default: return QStringLiteral("<blockquote><p>q</p>").repeated(60);
  }
}

void BM_MessageHtml_LayOutOne(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Host.qml"));
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write("import QtQuick\nimport Tavrel\nRectangle { color: Theme.scheme.background\n"
             "  MessageHtml { objectName: \"html\"; width: 700 } }\n");
  file.close();
  registerNavigationQmlTypes();
  QQuickView view;
  TranslationProvider translations;
  translations.install(view.rootContext());
  view.resize(760, 900);
  view.setSource(QUrl::fromLocalFile(path));
  view.show();
  auto* html = view.rootObject() ? view.rootObject()->findChild<QQuickItem*>(QStringLiteral("html")) : nullptr;
  if (!html) {
    state.SkipWithError("the view did not load");
    return;
  }
  const QString content = body(int(state.range(0)));
  QObject* document = html->property("document").value<QObject*>();
  // Blocks are read and handed to their views, and the views that grow in parts
  // (table rows, long code) have stopped growing for a few frames.
  double lastHeight = -1;
  int still = 0;
  auto built = [&] {
    if (document->property("blocks").toList().isEmpty() || document->property("building").toBool()) return false;
    still = html->implicitHeight() == lastHeight ? still + 1 : 0;
    lastHeight = html->implicitHeight();
    return still >= 3;
  };
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  double cold = 0;   // the longest step of the first round, when the views' types are first made
  double worst = 0;  // the longest the window's thread was held at once, after the first round
  double ready = 0;  // the longest until the message was drawn
  double height = 0;
  int id = 1;
  for (auto _ : state) {
    // A new message each round: bodies are cached by content.
    const QString round = QStringLiteral("<p>%1</p>").arg(id) + content;
    lastHeight = -1;
    still = 0;
    double roundWorst = 0;
    const auto t0 = Clock::now();
    html->setProperty("messageId", id++);
    html->setProperty("content", round);
    QCoreApplication::processEvents();
    view.grabWindow();
    auto t1 = Clock::now();
    auto drawn = t1;  // the frame after the last change
    roundWorst = ms(t1 - t0);
    // A long body is read on a worker, and a large one grows over several turns: the
    // window draws meanwhile, a frame at a time.
    while (!built() && Clock::now() - t0 < std::chrono::seconds(20)) {
      if (still == 0) drawn = t1;
      const auto turn = Clock::now();
      QCoreApplication::processEvents();
      view.grabWindow();
      t1 = Clock::now();
      roundWorst = std::max(roundWorst, ms(t1 - turn));
    }
    (id == 2 ? cold : worst) = std::max(id == 2 ? cold : worst, roundWorst);
    ready = std::max(ready, ms(drawn - t0));
    height = html->implicitHeight();
    state.PauseTiming();
    html->setProperty("content", QString());
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["cold_ms"] = cold;
  state.counters["worst_ms"] = worst;
  state.counters["ready_ms"] = ready;
  state.counters["height"] = height;
}

}  // namespace

// 0: table 40x40; 1: table 25x25; 2: 2,500 list items; 3: 5 MB of paragraphs;
// 4: one long paragraph; 5: a 1 MB code block; 6: 60 nested quotes.
BENCHMARK(BM_MessageHtml_LayOutOne)->DenseRange(0, 6)->Iterations(6)->Unit(benchmark::kMillisecond);
