// The message list's delegates: a conversation of 1,000 generated messages,
// scrolled from the newest to the oldest and back, one drawn frame per step,
// beside static rows of the same look. Reports the median, the 99th percentile,
// the worst frame and the frames over 16.7 ms (the floor's too), the page loads at the ends apart,
// and where a frame's time goes: moving the list (rows reused, bindings), drawing
// it and handling what the frame posted. Two references are swept the same way
// beside a bare list of the same bodies: static rows of the same look, and the
// message row without the list.

#include "core/widgets/message/html/message_html_blocks.h"
#include "features/messages/messages_list_model.h"
#include "i18n/translation_provider.h"
#include "navigation/navigation_qml.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QFile>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

QList<MessageEntity> generated(int count) {
  static const char* texts[] = {
      "<p>Short one.</p>",
      "<p>A longer message that wraps over a couple of lines in a narrow window, with <strong>bold</strong> and "
      "<a href=\"#narrow/stream/1-general\">a link</a>.</p>",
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

// A QML file in `dir` holding `body`.
QUrl qmlFile(const QTemporaryDir& dir, const QString& name, const QByteArray& body) {
  const QString path = dir.filePath(name);
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(body);
  return QUrl::fromLocalFile(path);
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// One scrolled list: each step moves it 120 pixels, draws a frame and handles what
// the frame posted (deferred deletes, queued calls), as a running program does.
struct ScrolledList {
  QQuickView* view = nullptr;
  QQuickItem* listView = nullptr;
  double direction = -1;  // up, towards older messages
  int ends = 0;
  // Milliseconds of each step's parts: moving, drawing, posted events.
  std::vector<double> moveMs, drawMs, eventsMs;
  // Milliseconds; whether the step reached an end (where the list loads more pages).
  std::pair<double, bool> step() {
    const double before = listView->property("contentY").toDouble();
    const double top = listView->property("originY").toDouble();
    const double bottom = std::max(top, top + listView->property("contentHeight").toDouble() - listView->height());
    const double next = std::clamp(before + direction * 120, top, bottom);
    const auto t0 = std::chrono::steady_clock::now();
    listView->setProperty("contentY", next);
    const auto moved = std::chrono::steady_clock::now();
    view->grabWindow();
    const auto drawn = std::chrono::steady_clock::now();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    const auto t1 = std::chrono::steady_clock::now();
    moveMs.push_back(std::chrono::duration<double, std::milli>(moved - t0).count());
    drawMs.push_back(std::chrono::duration<double, std::milli>(drawn - moved).count());
    eventsMs.push_back(std::chrono::duration<double, std::milli>(t1 - drawn).count());
    const bool end = (direction < 0 && next <= top) || (direction > 0 && next >= bottom);
    if (end) {
      direction = -direction;
      ++ends;
    }
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(), end};
  }
};

// A bare ListView of the same bodies as rich text: the floor every sweep is set against.
constexpr const char* kBareList =
    "import QtQuick\nRectangle { color: \"white\"; property var bodies: []\n"
    "  ListView { objectName: \"messagesListView\"; anchors.fill: parent; reuseItems: true\n"
    "    verticalLayoutDirection: ListView.BottomToTop; model: bodies\n"
    "    delegate: Text { required property string modelData; width: ListView.view.width - 80\n"
    "      x: 64; topPadding: 30; bottomPadding: 8; wrapMode: Text.Wrap\n"
    "      textFormat: Text.RichText; text: modelData } } }\n";

// References beside the floor, to tell the list's cost from the look's: rows of the
// same look made of plain items with nothing to update (the last of three rows
// with a disc and one square corner, the first with the sender; the body as
// selectable rich text, the time), and the message row itself in a bare ListView,
// without the list around it.
constexpr const char* kStaticLook =
    "import QtQuick\nRectangle { color: \"white\"; property var bodies: []\n"
    "  ListView { objectName: \"messagesListView\"; anchors.fill: parent; reuseItems: true\n"
    "    verticalLayoutDirection: ListView.BottomToTop; model: bodies\n"
    "    delegate: Item { required property string modelData; required property int index\n"
    "      readonly property bool first: index % 3 === 0\n"
    "      readonly property bool last: index % 3 === 2\n"
    "      width: ListView.view.width; height: bubble.height + 8\n"
    "      Rectangle { visible: last; x: 12; y: parent.height - 38; width: 30; height: 30; radius: 15\n"
    "        color: \"#8a8fb0\" }\n"
    "      Rectangle { id: bubble; x: 54; width: Math.max(column.width, 60) + 24; height: column.height + 24\n"
    "        radius: 8; color: \"#eef0f8\"\n"
    "        Rectangle { visible: last; width: 8; height: 8; anchors.bottom: parent.bottom; color: parent.color }\n"
    "        Column { id: column; x: 12; y: 12\n"
    "          Text { visible: first; text: \"Sender \" + (index % 4); font.bold: true; color: \"#334\" }\n"
    "          TextEdit { width: Math.min(implicitWidth, 700); readOnly: true; selectByMouse: true\n"
    "            wrapMode: Text.Wrap; textFormat: Text.RichText; text: modelData }\n"
    "          Text { anchors.right: parent.right; text: \"12:34\"; color: \"#778\" } } } } } }\n";
constexpr const char* kRowAlone =
    "import QtQuick\nimport Tavrel\nRectangle { color: Theme.scheme.background; property var bodies: []\n"
    "  ListView { objectName: \"messagesListView\"; anchors.fill: parent; reuseItems: true\n"
    "    verticalLayoutDirection: ListView.BottomToTop; model: bodies\n"
    "    delegate: MessageItem { required property string modelData; required property int index\n"
    "      x: 12; width: ListView.view.width - 24; content: modelData; messageId: 1000 + index\n"
    "      senderFullName: \"Sender \" + (index % 4); time: \"12:34\"; isRead: true\n"
    "      messageOrder: index % 3 === 0 ? 1 : index % 3 === 1 ? 2 : 3 } } }\n";

// A window of 1280 x 800 showing `source`, with the texts the views read.
struct ShownView {
  QQuickView view;
  TranslationProvider translations;
  ShownView(const QUrl& source, const QVariantMap& properties) {
    translations.install(view.rootContext());
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1280, 800);
    view.setInitialProperties(properties);
    view.setSource(source);
    view.show();
  }
  QQuickItem* list() const {
    return view.rootObject() ? view.rootObject()->findChild<QQuickItem*>(QStringLiteral("messagesListView"))
                             : nullptr;
  }
};

// The message list itself, filling a window.
constexpr const char* kMessagesList =
    "import QtQuick\nimport Tavrel\nRectangle { color: Theme.scheme.background\n"
    "  MessagesList { objectName: \"list\"; anchors.fill: parent } }\n";

// The model of the list kMessagesList shows; null when it did not load.
MessagesListModel* listModelOf(const ShownView& view) {
  auto* list = view.view.rootObject() ? view.view.rootObject()->findChild<QQuickItem*>(QStringLiteral("list")) : nullptr;
  return list ? qobject_cast<MessagesListModel*>(list->property("model").value<QObject*>()) : nullptr;
}

// Whether any shown row under `item` still reads its body.
bool reading(QQuickItem* item) {
  if (!item->isVisible()) return false;
  if (item->objectName() == QLatin1String("messageHtml")) {
    const QObject* document = item->property("document").value<QObject*>();
    if (document && document->property("reading").toBool()) return true;
  }
  const QList<QQuickItem*> children = item->childItems();
  return std::any_of(children.begin(), children.end(), [](QQuickItem* child) { return reading(child); });
}

// The window as the reader finds it before scrolling: its first frame drawn (that
// frame also builds the scene and its caches) and the rows it shows read.
bool shownAndSettled(QQuickView& view) {
  view.grabWindow();
  return QTest::qWaitFor([&] { return !reading(view.contentItem()); }, 10000);
}

QStringList bodiesNewestFirst(const QList<MessageEntity>& messages) {
  QStringList bodies;
  for (const auto& message : messages) bodies.prepend(message.content);
  return bodies;
}

// Sweeps `subject` from its newest row to its oldest and back beside the floor, frame
// for frame in interleaved pairs, and reports the figures.
void sweepBesideTheFloor(benchmark::State& state, ScrolledList& subject, ScrolledList& floor) {
  std::vector<double> frames;
  std::vector<double> floorFrames;
  std::vector<double> ratios;
  std::vector<double> endFrames;
  for (auto _ : state) {
    while (subject.ends < 2 && frames.size() < 20000) {
      // The floor sweeps on at its own pace; its ends are left out of the pairs.
      const auto [floorMs, floorEnd] = floor.step();
      const auto [ms, end] = subject.step();
      (end ? endFrames : frames).push_back(ms);
      if (!end && !floorEnd && floorMs > 0) {
        floorFrames.push_back(floorMs);
        ratios.push_back(ms / floorMs);
      }
    }
  }
  const double over = double(std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 1000.0 / 60; }));
  state.counters["frames"] = double(frames.size() + endFrames.size());
  state.counters["median_ms"] = percentile(frames, 0.5);
  state.counters["p99_ms"] = percentile(frames, 0.99);
  state.counters["worst_ms"] = percentile(frames, 1.0);
  state.counters["frames_over_16.7ms"] = over;
  state.counters["worst_end_ms"] = percentile(endFrames, 1.0);
  state.counters["floor_ms"] = percentile(floorFrames, 0.5);
  state.counters["floor_worst_ms"] = percentile(floorFrames, 1.0);
  state.counters["floor_frames_over_16.7ms"] =
      double(std::count_if(floorFrames.begin(), floorFrames.end(), [](double ms) { return ms > 1000.0 / 60; }));
  state.counters["subject_ms"] = percentile(frames, 0.5);
  state.counters["ratio"] = percentile(ratios, 0.5);
  state.counters["ends_reached"] = subject.ends;
  state.counters["move_ms"] = percentile(subject.moveMs, 0.5);
  state.counters["draw_ms"] = percentile(subject.drawMs, 0.5);
  state.counters["events_ms"] = percentile(subject.eventsMs, 0.5);
  state.counters["floor_move_ms"] = percentile(floor.moveMs, 0.5);
  state.counters["floor_draw_ms"] = percentile(floor.drawMs, 0.5);
  state.counters["floor_events_ms"] = percentile(floor.eventsMs, 0.5);
}

// The message list's delegates scrolled from the newest of 1,000 messages to the
// oldest and back, against the floor of static rows of the same look over the same
// bodies, frame for frame in interleaved pairs.
void BM_MessagesList_Scroll1000EndToEnd(benchmark::State& state) {
  QTemporaryDir dir;
  registerNavigationQmlTypes();
  const QList<MessageEntity> messages = generated(1000);

  ShownView view(qmlFile(dir, QStringLiteral("Host.qml"), kMessagesList), {});
  MessagesListModel* model = listModelOf(view);
  if (!model) {
    state.SkipWithError("the list did not load");
    return;
  }
  model->setMessages(messages);

  ShownView sameLook(qmlFile(dir, QStringLiteral("Rows.qml"), kStaticLook),
                     {{QStringLiteral("bodies"), bodiesNewestFirst(messages)}});
  if (!shownAndSettled(view.view) || !shownAndSettled(sameLook.view)) {
    state.SkipWithError("the rows did not settle");
    return;
  }

  ScrolledList subject{&view.view, view.list()};
  ScrolledList floor{&sameLook.view, sameLook.list()};
  sweepBesideTheFloor(state, subject, floor);
  state.counters["goal_ratio"] = 2.5;
}

// The references (no goal): what rows of this look cost with nothing to update, and
// what the message row costs without the list around it.
void BM_MessagesList_Reference(benchmark::State& state, const char* rows) {
  QTemporaryDir dir;
  registerNavigationQmlTypes();
  const QVariantMap bodies{{QStringLiteral("bodies"), bodiesNewestFirst(generated(1000))}};
  ShownView view(qmlFile(dir, QStringLiteral("Rows.qml"), rows), bodies);
  ShownView bare(qmlFile(dir, QStringLiteral("Bare.qml"), kBareList), bodies);
  if (!view.list() || !bare.list()) {
    state.SkipWithError("the rows did not load");
    return;
  }
  if (!shownAndSettled(view.view) || !shownAndSettled(bare.view)) {
    state.SkipWithError("the rows did not settle");
    return;
  }
  ScrolledList subject{&view.view, view.list()};
  ScrolledList floor{&bare.view, bare.list()};
  sweepBesideTheFloor(state, subject, floor);
}

// A conversation whose newest message is costly to read or to lay out, opened: the
// time from the messages handed to the list to its shown rows read and drawn
// (ready_ms), and the longest the window's thread was held meanwhile (worst_ms).
// 0: a plain body; 1: a body of the same size whose tags break out of SVG into
// thousands of open elements; 2: one 20,000-character word whose read waits past
// its limit (the readers held), so its plain text shows; 3: the same text in words.
void BM_MessagesList_CostlyNewest(benchmark::State& state) {
  QTemporaryDir dir;
  registerNavigationQmlTypes();
  ShownView view(qmlFile(dir, QStringLiteral("Host.qml"), kMessagesList), {});
  MessagesListModel* model = listModelOf(view);
  if (!model) {
    state.SkipWithError("the list did not load");
    return;
  }
  const int which = int(state.range(0));
  const QString breakout = QStringLiteral("<p>hostile</p><svg><font color=\"1\">") + QStringLiteral("<x/>").repeated(20000);
  const QString words = QStringLiteral("<p>") + QStringLiteral("word ").repeated(4000) + QStringLiteral("</p>");
  QString newest;
  switch (which) {
    case 0: newest = QStringLiteral("<p>plain words in a row</p>\n").repeated(breakout.size() / 27); break;
    case 1: newest = breakout; break;
    case 2: newest = QStringLiteral("<p>") + QStringLiteral("x").repeated(20000) + QStringLiteral("</p>"); break;
    default: newest = words; break;
  }
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  double worst = 0;
  double ready = 0;
  int round = 0;
  for (auto _ : state) {
    QList<MessageEntity> messages = generated(200);
    // New ids and content each round: bodies are cached by content.
    for (auto& message : messages) message.id += 10000 * (round + 1);
    messages.last().content = QStringLiteral("<p>round %1</p>").arg(round) + newest;
    ++round;
    // Both readers busy, as with two huge bodies read before it.
    struct Gates {
      QSemaphore started, held;
    };
    auto gates = std::make_shared<Gates>();
    const int held = which >= 2 ? message_html::readers().maxThreadCount() : 0;
    for (int i = 0; i < held; ++i) {
      message_html::readers().start([gates] {
        gates->started.release();
        gates->held.acquire();
      });
    }
    gates->started.acquire(held);
    const auto t0 = Clock::now();
    model->setMessages(messages);
    double roundWorst = 0;
    bool settled = false;
    while (!settled && Clock::now() - t0 < std::chrono::seconds(60)) {
      const auto turn = Clock::now();
      QCoreApplication::processEvents();
      view.view.grabWindow();
      roundWorst = std::max(roundWorst, ms(Clock::now() - turn));
      settled = !reading(view.view.contentItem());
    }
    ready = std::max(ready, ms(Clock::now() - t0));
    worst = std::max(worst, roundWorst);
    state.PauseTiming();
    gates->held.release(held);
    message_html::readers().waitForDone();
    model->setMessages({});
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["worst_ms"] = worst;
  state.counters["ready_ms"] = ready;
}

}  // namespace

BENCHMARK(BM_MessagesList_Scroll1000EndToEnd)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MessagesList_Reference, SameLookStaticRows, kStaticLook)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MessagesList_Reference, RowWithoutList, kRowAlone)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MessagesList_CostlyNewest)->DenseRange(0, 3)->Iterations(3)->Unit(benchmark::kMillisecond);
