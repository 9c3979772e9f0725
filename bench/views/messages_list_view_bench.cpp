// The message list's delegates: a conversation of 1,000 generated messages,
// scrolled from the newest to the oldest and back, one drawn frame per step.
// Reports the median and the worst frame.

#include "features/messages/messages_list_model.h"
#include "i18n/translation_provider.h"
#include "navigation/navigation_qml.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QFile>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>

namespace {

QList<MessageEntity> generated(int count) {
  static const char* texts[] = {
      "<p>Short one.</p>",
      "<p>A longer message that wraps over a couple of lines in a narrow window, with <strong>bold</strong> and "
      "<a href=\"https://example.com\">a link</a>.</p>",
      "<p>List:</p><ul><li>first</li><li>second</li></ul>",
      "<pre><code>const answer = 42;\nconsole.log(answer);</code></pre>",
      "<blockquote><p>Quoted text from earlier.</p></blockquote><p>And a reply.</p>",
  };
  QList<MessageEntity> out;
  const qint64 start = QDateTime::currentSecsSinceEpoch() - count * 600;
  for (int i = 0; i < count; ++i) {
    MessageEntity m;
    m.id = 1000 + i;
    m.senderId = 2 + (i / 3) % 4;
    m.senderFullName = QStringLiteral("Sender %1").arg(m.senderId);
    m.type = MessageType::stream;
    m.displayRecipient = StreamDisplayRecipient{QStringLiteral("general")};
    m.subject = QStringLiteral("topic %1").arg(i / 40);
    m.timestamp = start + i * 600;
    m.flags = QStringList{QStringLiteral("read")};
    m.content = QString::fromUtf8(texts[i % 5]);
    out.append(m);
  }
  return out;
}

void BM_MessagesList_Scroll1000EndToEnd(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Host.qml"));
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write("import QtQuick\nimport Tavrel\nRectangle { color: Theme.scheme.background\n"
             "  MessagesList { objectName: \"list\"; anchors.fill: parent } }\n");
  file.close();
  registerNavigationQmlTypes();
  QQuickView view;
  TranslationProvider translations;
  translations.install(view.rootContext());
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.resize(1280, 800);
  view.setSource(QUrl::fromLocalFile(path));
  view.show();
  if (!view.rootObject()) {
    state.SkipWithError("the list did not load");
    return;
  }
  auto* list = view.rootObject()->findChild<QQuickItem*>(QStringLiteral("list"));
  auto* listView = view.rootObject()->findChild<QQuickItem*>(QStringLiteral("messagesListView"));
  auto* model = qobject_cast<MessagesListModel*>(list->property("model").value<QObject*>());
  model->setMessages(generated(1000));
  QTest::qWait(200);

  // One sweep from the newest to the oldest message and back, 120 pixels a
  // frame; a set content position is not clamped, so the ends are.
  std::vector<double> frames;
  int ends = 0;
  for (auto _ : state) {
    frames.clear();
    ends = 0;
    double direction = -1;  // up, towards older messages
    while (ends < 2 && frames.size() < 20000) {
      const double before = listView->property("contentY").toDouble();
      const double top = listView->property("originY").toDouble();
      const double bottom =
          std::max(top, top + listView->property("contentHeight").toDouble() - listView->height());
      const double next = std::clamp(before + direction * 120, top, bottom);
      const auto t0 = std::chrono::steady_clock::now();
      listView->setProperty("contentY", next);
      view.grabWindow();
      const auto t1 = std::chrono::steady_clock::now();
      frames.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      if ((direction < 0 && next <= top) || (direction > 0 && next >= bottom)) {
        direction = -direction;
        ++ends;
      }
    }
  }
  std::sort(frames.begin(), frames.end());
  if (!frames.empty()) {
    state.counters["frames"] = double(frames.size());
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["worst_ms"] = frames.back();
    state.counters["ends_reached"] = ends;
  }
}

}  // namespace

BENCHMARK(BM_MessagesList_Scroll1000EndToEnd)->Iterations(1)->Unit(benchmark::kMillisecond);
