// The real program's start-up over three development servers on https holding
// 5,000 generated chats in all, for a returning user: when the splash ends, when
// the home first lists chats and when a frame first shows chat rows, all from the
// launch; when the splash's own 3 s end (from its first frame); and what the
// first drawn frame shows. Each launch is a process of its own on a fresh copy of the
// profile; the figures are the medians of the launches.
//
// `--launch`: the program itself (the host's own start, the engine and the
// application library) with a watcher on its window; prints one line of times.
// `--launch --stay`: the same, then the program goes on; a line "open N" on its
// standard input opens the first N direct chats of the list one after another
// and closes the last, then it prints "program_conversations: opened=N".
// Needs a display (Xvfb) and a session bus with an unlocked Secret Service, as
// scripts/bench provides.

#include "host_main.h"
#include "tavrel_engine_qt.h"
#include "win32/qt_win32_api.h"

#include "fixtures/program_profile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QPointer>
#include <QProcessEnvironment>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <vector>

using generated_organizations::Server;

namespace {

constexpr int kOrganizations = 3;
constexpr int kChatsInAll = 5000;
constexpr int kLaunches = 3;

// Milliseconds on the system's monotonic clock, the same in every process.
double monotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

// A shown item of that objectName under `item`.
QQuickItem* shownItem(QQuickItem* item, const QString& name) {
  if (!item || !item->isVisible() || item->opacity() <= 0) return nullptr;
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = shownItem(child, name)) return found;
  }
  return nullptr;
}

// Watches the program's window from inside the process: the first frame drawn,
// the splash's end and the first listed chats.
class Watcher : public QObject {
 public:
  explicit Watcher(bool stay = false) : stay_(stay) {
    qApp->installEventFilter(this);
    poll_.setInterval(5);
    connect(&poll_, &QTimer::timeout, this, &Watcher::look);
    poll_.start();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && !window_) {
      if (auto* window = qobject_cast<QQuickWindow*>(watched)) {
        window_ = window;
        shownMs_ = monotonicMs();
        // The scene is read while the UI thread waits for the frame's synchronisation.
        connect(window, &QQuickWindow::afterSynchronizing, this, [this, window] {
          if (firstFrameMs_.load() >= 0) return;
          QQuickItem* root = window->contentItem();
          firstFrameSplash_ = shownItem(root, QStringLiteral("splash")) != nullptr;
          firstFrameMs_ = monotonicMs();
        }, Qt::DirectConnection);
        connect(window, &QQuickWindow::frameSwapped, this, [this, window] {
          if (splashFrameMs_.load() >= 0 || !splashInScene_.load()) return;
          splashFrameMs_ = monotonicMs();
        }, Qt::DirectConnection);
        connect(window, &QQuickWindow::afterSynchronizing, this, [this, window] {
          if (!splashInScene_.load() && shownItem(window->contentItem(), QStringLiteral("splash"))) splashInScene_ = true;
          if (!rowsInScene_.load() && shownItem(window->contentItem(), QStringLiteral("chatRow"))) rowsInScene_ = true;
        }, Qt::DirectConnection);
        // The first frame on screen whose scene holds chat rows.
        connect(window, &QQuickWindow::frameSwapped, this, [this] {
          if (rowsDrawnMs_.load() < 0 && rowsInScene_.load()) rowsDrawnMs_ = monotonicMs();
        }, Qt::DirectConnection);
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void look() {
    const double now = monotonicMs();
    if (!window_) return;
    QQuickItem* root = window_->contentItem();
    const bool splash = shownItem(root, QStringLiteral("splash")) != nullptr;
    if (splash) splashSeen_ = true;
    if (splashSeen_ && !splash && splashEndMs_ < 0) splashEndMs_ = now;
    QQuickItem* list = shownItem(root, QStringLiteral("messengerChatList"));
    if (list && list->property("count").toInt() > 0 && listedMs_ < 0) listedMs_ = now;
    if (listedMs_ >= 0 && splashEndMs_ >= 0 && rowsDrawnMs_.load() >= 0) {
      report(listedMs_, true);
      return;
    }
    if (now - startMs_ > 90'000) report(now, false);
  }

  void report(double listedMs, bool listed) {
    poll_.stop();
    disconnect(&poll_, nullptr, this, nullptr);
    std::printf("program_startup_launch: shown_at=%.1f first_frame_at=%.1f first_frame_splash=%d splash_frame_at=%.1f "
                "splash_end_at=%.1f listed_at=%.1f rows_drawn_at=%.1f listed=%d\n",
                shownMs_, firstFrameMs_.load(), firstFrameSplash_.load() ? 1 : 0, splashFrameMs_.load(), splashEndMs_,
                listedMs, rowsDrawnMs_.load(), listed ? 1 : 0);
    std::fflush(stdout);
    if (!stay_ || !listed) std::quick_exit(listed ? 0 : 1);
    input_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(input_, &QSocketNotifier::activated, this, &Watcher::readCommand);
  }

  // "open N": the first N direct chats of the list, one after another.
  void readCommand() {
    char buffer[64] = {};
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
    if (got <= 0) {
      input_->setEnabled(false);
      return;
    }
    const QList<QByteArray> words = QByteArray(buffer, got).trimmed().split(' ');
    if (words.size() != 2 || words[0] != "open") return;
    toOpen_ = words[1].toInt();
    opened_ = 0;
    connect(&poll_, &QTimer::timeout, this, &Watcher::walk);
    poll_.start();
  }

  // The conversation the right pane shows, once its messages are listed.
  QQuickItem* listedConversation() const {
    QQuickItem* chat = shownItem(window_->contentItem(), QStringLiteral("chatView"));
    QQuickItem* list = chat ? shownItem(chat, QStringLiteral("messagesListView")) : nullptr;
    return list && list->property("count").toInt() > 0 ? chat : nullptr;
  }

  void walk() {
    QQuickItem* root = window_->contentItem();
    if (opening_) {
      QQuickItem* chat = listedConversation();
      if (!chat || chat == lastConversation_.data()) return;
      lastConversation_ = chat;
      opening_ = false;
      ++opened_;
    }
    if (opened_ < toOpen_) {
      // The direct chats among the rows, top to bottom.
      QList<QQuickItem*> rows;
      collectRows(root, rows);
      std::sort(rows.begin(), rows.end(),
                [](QQuickItem* a, QQuickItem* b) { return a->mapToScene({}).y() < b->mapToScene({}).y(); });
      if (rows.size() <= opened_) return;
      QQuickItem* row = rows[opened_];
      auto* state = row->property("itemState").value<QObject*>();
      if (!state) return;
      opening_ = true;
      QMetaObject::invokeMethod(state, "tap", Q_ARG(bool, row->property("wide").toBool()));
      return;
    }
    // The last one closes as Escape in it closes it.
    if (QQuickItem* chat = shownItem(root, QStringLiteral("chatView"))) {
      if (closing_) return;
      for (QObject* child : chat->findChildren<QObject*>()) {
        if (qstrcmp(child->metaObject()->className(), "ConversationActions") != 0) continue;
        closing_ = true;
        QMetaObject::invokeMethod(child, "escape");
        break;
      }
      return;
    }
    poll_.stop();
    disconnect(&poll_, nullptr, this, nullptr);
    std::printf("program_conversations: opened=%d\n", opened_);
    std::fflush(stdout);
  }

  static void collectRows(QQuickItem* item, QList<QQuickItem*>& rows) {
    if (!item || !item->isVisible()) return;
    if (item->objectName().startsWith(QLatin1String("chatItem_")) && !item->property("isChannel").toBool()) {
      rows.append(item);
      return;
    }
    for (QQuickItem* child : item->childItems()) collectRows(child, rows);
  }

  bool stay_ = false;
  QSocketNotifier* input_ = nullptr;
  int toOpen_ = 0;
  int opened_ = 0;
  bool opening_ = false;
  bool closing_ = false;
  QPointer<QQuickItem> lastConversation_;
  QTimer poll_;
  QQuickWindow* window_ = nullptr;
  double startMs_ = monotonicMs();
  double shownMs_ = -1;
  std::atomic<double> firstFrameMs_{-1};
  std::atomic<bool> firstFrameSplash_{false};
  std::atomic<bool> splashInScene_{false};
  std::atomic<double> splashFrameMs_{-1};
  std::atomic<bool> rowsInScene_{false};
  std::atomic<double> rowsDrawnMs_{-1};
  bool splashSeen_ = false;
  double splashEndMs_ = -1;
  double listedMs_ = -1;
};

// The program, as its own main starts it, with the watcher beside it.
int launch(int argc, char** argv) {
  TavrelSetProcessArguments(1, argv);
  TavrelEnsureApplication();
  QtWin32Api::instance().setArguments({std::string(argc > 0 ? argv[0] : "tavrel")});
  Watcher watcher(argc > 2 && QByteArray(argv[2]) == "--stay");
  return HostMain();
}

double median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// "key=value" fields of a line.
double field(const QByteArray& line, const char* key) {
  for (const QByteArray& part : line.trimmed().split(' ')) {
    if (part.startsWith(QByteArray(key) + '=')) return part.mid(qsizetype(qstrlen(key)) + 1).toDouble();
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && QByteArray(argv[1]) == "--launch") return launch(argc, argv);
  if (!program_profile::hasDisplayAndBus("program_startup")) return 2;
  QCoreApplication app(argc, argv);

  program_profile::TrustedServers servers;
  if (!servers.start(kOrganizations, kChatsInAll)) return 1;

  // The splash shows for 3 s from its first frame; the rows are to be drawn within
  // this much after that.
  constexpr double kSplashMs = 3000;
  constexpr double kRowsGoalMs = 500;
  std::vector<double> splashEnds, listed, afterSplash, blank, splashOver, drawn, drawnAfter;
  int splashFirst = 0;
  for (int run = 0; run < kLaunches; ++run) {
    // A returning user's profile, fresh for each launch: the organizations and their keys, the first selected.
    const QProcessEnvironment environment = servers.environment(servers.path(QStringLiteral("profile%1").arg(run)));
    if (!servers.seed(QCoreApplication::applicationDirPath() + QStringLiteral("/bench/tavrel_program_memory"),
                      environment)) {
      std::fprintf(stderr, "program_startup: the profile was not made\n");
      return 1;
    }

    QProcess running;
    running.setProcessEnvironment(environment);
    running.setProcessChannelMode(QProcess::SeparateChannels);
    running.setStandardErrorFile(QProcess::nullDevice());
    const double launchedAt = monotonicMs();
    running.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--launch")});
    if (!running.waitForFinished(120'000)) {
      running.kill();
      running.waitForFinished(5'000);
    }
    QByteArray line;
    for (const QByteArray& l : running.readAllStandardOutput().split('\n')) {
      if (l.startsWith("program_startup_launch:")) line = l;
    }
    if (line.isEmpty() || field(line, "listed") != 1) {
      std::fprintf(stderr, "program_startup: launch %d listed no chats: %s\n", run, line.constData());
      return 1;
    }
    const double splashEnd = field(line, "splash_end_at") - launchedAt;
    const double listedAt = field(line, "listed_at") - launchedAt;
    const double shown = field(line, "shown_at");
    const double splashFrame = field(line, "splash_frame_at");
    const double rowsDrawn = field(line, "rows_drawn_at") - launchedAt;
    const double splashOverAt = splashFrame - launchedAt + kSplashMs;
    splashOver.push_back(splashOverAt);
    drawn.push_back(rowsDrawn);
    drawnAfter.push_back(rowsDrawn - splashOverAt);
    splashEnds.push_back(splashEnd);
    listed.push_back(listedAt);
    afterSplash.push_back(listedAt - splashEnd);
    blank.push_back(std::max(0.0, splashFrame - shown));
    if (field(line, "first_frame_splash") == 1) ++splashFirst;
    std::printf("program_startup_run: run=%d splash_end_ms=%.0f listed_ms=%.0f listed_after_splash_ms=%.0f "
                "splash_over_ms=%.0f rows_drawn_ms=%.0f rows_after_splash_ms=%.0f first_frame_splash=%.0f "
                "blank_ms=%.0f\n",
                run, splashEnd, listedAt, listedAt - splashEnd, splashOverAt, rowsDrawn, drawnAfter.back(),
                field(line, "first_frame_splash"), blank.back());
    std::fflush(stdout);
  }
  std::printf("program_startup: organizations=%d chats_generated=%d launches=%d splash_end_ms=%.0f listed_ms=%.0f "
              "listed_after_splash_ms=%.0f worst_listed_after_splash_ms=%.0f goal_after_splash_ms=1000 "
              "splash_over_ms=%.0f rows_drawn_ms=%.0f rows_after_splash_ms=%.0f worst_rows_after_splash_ms=%.0f "
              "goal_rows_after_splash_ms=%.0f first_frames_splash=%d blank_ms=%.0f\n",
              kOrganizations, kChatsInAll, kLaunches, median(splashEnds), median(listed), median(afterSplash),
              *std::max_element(afterSplash.begin(), afterSplash.end()), median(splashOver), median(drawn),
              median(drawnAfter), *std::max_element(drawnAfter.begin(), drawnAfter.end()), kRowsGoalMs, splashFirst,
              *std::max_element(blank.begin(), blank.end()));
  std::fflush(stdout);
  return 0;
}
