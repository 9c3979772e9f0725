// One message's text laid out and drawn: the time from handing a body to the
// view to its first drawn frame, for bodies that are costly to lay out.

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
  double worst = 0;
  int id = 1;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    html->setProperty("messageId", id++);  // a new message each round: no cached parse
    html->setProperty("content", content);
    QCoreApplication::processEvents();
    view.grabWindow();
    const auto t1 = std::chrono::steady_clock::now();
    worst = std::max(worst, std::chrono::duration<double, std::milli>(t1 - t0).count());
    state.PauseTiming();
    html->setProperty("content", QString());
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["worst_ms"] = worst;
  state.counters["height"] = html->implicitHeight();
}

}  // namespace

// 0: table 40x40; 1: table 25x25; 2: 2,500 list items; 3: 5 MB of paragraphs;
// 4: one long paragraph; 5: a 1 MB code block; 6: 60 nested quotes.
BENCHMARK(BM_MessageHtml_LayOutOne)->DenseRange(0, 6)->Iterations(5)->Unit(benchmark::kMillisecond);
