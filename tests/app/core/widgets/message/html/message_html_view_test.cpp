// The message text views over the demo organization's messages: every message draws,
// a selection is reported, and pictures for review.

#include "core/config/app_constants.h"
#include "core/config/theme/theme.h"
#include "core/dependency_injection/container.h"
#include "core/network/dio_factory.h"
#include "core/network/interceptors/http_logger_interceptor.h"
#include "core/widgets/message/html/message_html_blocks.h"
#include "core/widgets/message/html/message_html_document.h"
#include "core/widgets/message/html/message_spoken_text.h"
#include "i18n/locale_settings.h"
#include "i18n/translation_provider.h"
#include "services/token_storage/in_memory_token_storage.h"
#include "support/await.h"
#include "support/devserver.h"
#include "support/frames.h"
#include "support/held_readers.h"
#include "support/qml_view.h"
#include "support/showcase_fixture.h"
#include "support/view_shots.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include "support/test_paths.h"
#include "support/silent_log_sink.h"

using testing_support::QmlView;

namespace {

using testing_support::collect;

QStringList demoContents() {
  QFile fixture(testing_support::devserverFixture());
  fixture.open(QIODevice::ReadOnly);
  QStringList out;
  for (const QJsonValue& message : QJsonDocument::fromJson(fixture.readAll())["messages"].toArray()) {
    out.append(message["content"].toString());
  }
  return out;
}

class MessageHtmlViewTest : public ::testing::Test {
 protected:
  void SetUp() override { AppConstants::baseUrl = QStringLiteral("http://127.0.0.1:9"); }
  void TearDown() override { AppConstants::baseUrl.clear(); }

  void load(const QStringList& contents, QSize size) {
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Host.qml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(import QtQuick
import Tavrel
Rectangle {
  color: Theme.scheme.background
  ListView {
    objectName: "list"
    anchors.fill: parent
    anchors.margins: 12
    spacing: 14
    model: contents
    delegate: Rectangle {
      required property string modelData
      required property int index
      width: ListView.view.width
      height: html.implicitHeight + 20
      radius: 10
      color: Theme.scheme.surface
      MessageHtml {
        id: html
        objectName: "html_" + index
        x: 10; y: 10
        width: parent.width - 20
        content: parent.modelData
        messageId: parent.index + 1
        narrow: parent.width <= 768
      }
    }
  }
}
)");
    file.close();
    view = std::make_unique<QmlView>(QUrl::fromLocalFile(path), size);
    view->context()->setContextProperty(QStringLiteral("contents"), contents);
    provider = std::make_unique<TranslationProvider>(settings);
    provider->install(view->context());
    ASSERT_TRUE(view->load()) << view->errors().toStdString();
    // Bodies are read on the readers' worker; the rows made at first show once read
    // (every demo message at once takes a while on a busy machine).
    ASSERT_TRUE(testing_support::waitUntil(
        [&] {
          QList<QQuickItem*> all;
          collect(view->find<QQuickItem>(QStringLiteral("list")), all);
          for (QQuickItem* item : all) {
            if (!item->objectName().startsWith(QStringLiteral("html_"))) continue;
            if (item->property("document").value<QObject*>()->property("reading").toBool()) return false;
          }
          return true;
        },
        std::chrono::seconds(60)));
  }

  QTemporaryDir dir;
  LocaleSettings settings;
  std::unique_ptr<TranslationProvider> provider;
  std::unique_ptr<QmlView> view;
};

TEST_F(MessageHtmlViewTest, EveryDemoMessageDrawsAndReportsItsSelection) {
  QStringList warnings;
  static QStringList* sink = nullptr;
  sink = &warnings;
  const auto previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    // The fixture has no HTTP client: its pictures fail, each on its own time, and say so.
    if (text.contains(QLatin1String("No HTTP client"))) return;
    if (type != QtDebugMsg && type != QtInfoMsg && sink && text.contains(".qml")) sink->append(text);
  });
  const QStringList contents = demoContents();
  ASSERT_GT(contents.size(), 50);
  load(contents, {900, 100000});  // tall enough for every delegate at once
  auto* list = view->find<QQuickItem>(QStringLiteral("list"));
  ASSERT_NE(list, nullptr);
  // Every body made and built whole.
  QList<QQuickItem*> bodies;
  const auto built = [&] {
    QList<QQuickItem*> items;
    collect(list, items);
    bodies.clear();
    for (QQuickItem* item : items) {
      if (!item->objectName().startsWith(QStringLiteral("html_"))) continue;
      if (item->property("document").value<QObject*>()->property("building").toBool()) return false;
      bodies << item;
    }
    return bodies.size() == contents.size();
  };
  EXPECT_TRUE(QTest::qWaitFor(built, 30000)) << bodies.size();
  QQuickItem* first = nullptr;
  for (QQuickItem* item : bodies) {
    EXPECT_GT(item->implicitHeight(), 0) << item->objectName().toStdString();
    if (item->objectName() == u"html_0") first = item;
  }
  qInstallMessageHandler(previous);
  sink = nullptr;
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();

  ASSERT_NE(first, nullptr);
  QSignalSpy selections(first, SIGNAL(selectionTextChanged(QString)));
  QList<QQuickItem*> texts;
  collect(first, texts);
  QQuickItem* edit = nullptr;
  for (QQuickItem* item : texts) {
    if (!edit && item->inherits("QQuickTextEdit")) edit = item;
  }
  ASSERT_NE(edit, nullptr);
  QMetaObject::invokeMethod(edit, "select", Q_ARG(int, 0), Q_ARG(int, 5));
  ASSERT_GE(selections.size(), 1);
  EXPECT_EQ(selections.last().at(0).toString().size(), 5);
  QMetaObject::invokeMethod(edit, "deselect");
  EXPECT_EQ(selections.last().at(0).toString(), QString());
}

// Mention chips are boxes behind their names in the run: the text still wraps and
// selects as words, and a tap on a person's chip hands over that chip.
TEST_F(MessageHtmlViewTest, MentionChipsFrameTheirNamesAndTakeTheTap) {
  load({QStringLiteral("<p>Ask <span class=\"user-mention\" data-user-id=\"12\">@King Hamlet</span> or "
                       "<span class=\"user-mention channel-wildcard-mention\" data-user-id=\"*\">@all</span> "
                       "about the long running queue question today</p>")},
       {300, 400});
  QQuickItem* html = nullptr;
  QQuickItem* edit = nullptr;
  QList<QQuickItem*> chips;
  // The body and its two chips laid out.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    QList<QQuickItem*> items;
    collect(view->find<QQuickItem>(QStringLiteral("list")), items);
    html = edit = nullptr;
    chips.clear();
    for (QQuickItem* item : items) {
      if (item->objectName() == u"html_0") html = item;
      if (!edit && item->inherits("QQuickTextEdit")) edit = item;
      if (item->objectName() == u"mentionChip") chips.append(item);
    }
    return html && edit && chips.size() == 2 && chips[1]->width() > 0 && edit->width() > 0;
  }, 10000));
  ASSERT_NE(html, nullptr);
  ASSERT_NE(edit, nullptr);
  ASSERT_EQ(chips.size(), 2);
  for (QQuickItem* chip : chips) {
    EXPECT_GT(chip->width(), 20);
    EXPECT_GT(chip->height(), 10);
    EXPECT_LE(chip->x() + chip->width(), edit->width() + 1);
  }
  EXPECT_GT(edit->height(), chips[0]->height() * 1.5);  // the text wrapped

  QSignalSpy selections(html, SIGNAL(selectionTextChanged(QString)));
  QMetaObject::invokeMethod(edit, "selectAll");
  ASSERT_GE(selections.size(), 1);
  EXPECT_TRUE(selections.last().at(0).toString().startsWith(QStringLiteral("Ask @King Hamlet or @all about")))
      << selections.last().at(0).toString().toStdString();

  QSignalSpy taps(html, SIGNAL(mentionTapped(int, QQuickItem*)));
  for (QQuickItem* chip : chips) {
    const QPointF centre = chip->mapToScene(QPointF(chip->width() / 2, chip->height() / 2));
    QTest::mouseClick(view->window(), Qt::LeftButton, {}, centre.toPoint());
    ASSERT_TRUE(testing_support::drainEvents());
  }
  ASSERT_EQ(taps.size(), 1);  // the wildcard chip opens nothing
  EXPECT_EQ(taps[0].at(0).toInt(), 12);
  EXPECT_EQ(taps[0].at(1).value<QQuickItem*>(), chips[0]);
}

// Bodies that are costly to lay out build a bounded number of views, end in
// "… Show more", and a tap on it builds more of them.
TEST_F(MessageHtmlViewTest, HostileBodiesBuildFewViewsAndShowMore) {
  auto table = [](int rows, int columns) {
    QString html = QStringLiteral("<table><thead><tr>") + QStringLiteral("<th>head</th>").repeated(columns) +
                   QStringLiteral("</tr></thead><tbody>");
    for (int r = 0; r < rows; ++r) {
      html += QStringLiteral("<tr>") + QStringLiteral("<td>cell %1</td>").arg(r).repeated(columns) +
              QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</tbody></table>");
  };
  const struct {
    const char* name;
    QString html;
  } cases[] = {
      {"table 40x40", table(40, 40)},
      {"list of 2500 items", QStringLiteral("<ul>") + QStringLiteral("<li>item</li>").repeated(2500) + "</ul>"},
      {"5 MB of paragraphs", QStringLiteral("<p>lorem ipsum dolor sit amet</p>").repeated(5 * 1024 * 1024 / 31)},
      {"one long paragraph", QStringLiteral("<p><b>") + QStringLiteral("lorem ipsum ").repeated(80000) + "</b></p>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    load({c.html}, {900, 800});
    auto edits = [&] {
      QList<QQuickItem*> items;
      collect(view->find<QQuickItem>(QStringLiteral("list")), items);
      int count = 0;
      for (QQuickItem* item : items) count += item->inherits("QQuickTextEdit") ? 1 : 0;
      return count;
    };
    auto htmlItem = [&]() -> QQuickItem* {
      QList<QQuickItem*> items;
      collect(view->find<QQuickItem>(QStringLiteral("list")), items);
      for (QQuickItem* item : items) {
        if (item->objectName() == u"html_0") return item;
      }
      return nullptr;
    };
    // Long bodies are read on a worker, and a large message grows a few views a turn.
    auto settled = [&] {
      QQuickItem* html = htmlItem();
      if (!html || edits() == 0 || html->property("document").value<QObject*>()->property("building").toBool()) {
        return false;
      }
      const int now = edits();
      return testing_support::drainEvents() && testing_support::waitForFrame(view->window()) && edits() == now;
    };
    ASSERT_TRUE(testing_support::waitUntil(settled));
    auto showMore = [&]() -> QQuickItem* {
      QList<QQuickItem*> items;
      collect(view->find<QQuickItem>(QStringLiteral("list")), items);
      for (QQuickItem* item : items) {
        if (item->objectName() == u"messageShowMore") return item;
      }
      return nullptr;
    };
    const int first = edits();
    EXPECT_GT(first, 0);
    EXPECT_LE(first, 260);
    QQuickItem* more = showMore();
    ASSERT_NE(more, nullptr);
    ASSERT_TRUE(more->isVisible());
    if (QString::fromLatin1(c.name).startsWith(u"table")) {
      QList<QQuickItem*> items;
      collect(view->find<QQuickItem>(QStringLiteral("list")), items);
      bool cut = false;
      for (QQuickItem* item : items) cut |= item->objectName() == u"tableMore" && item->isVisible();
      EXPECT_TRUE(cut) << "the table ends in a \"…\" row";
    }
    QQuickItem* html = htmlItem();
    ASSERT_NE(html, nullptr);
    QMetaObject::invokeMethod(html->property("document").value<QObject*>(), "showMore");
    ASSERT_TRUE(testing_support::waitUntil(settled));
    EXPECT_GT(edits(), first);
    view.reset();
  }
}

// A body not read yet is read off the window's thread: its plain text stands in
// until its blocks follow. A recycled row and an edit get their own text, and a read
// that ends after the row moved on never shows.
TEST_F(MessageHtmlViewTest, BodiesAreReadOffTheWindowThread) {
  const QString base = AppConstants::baseUrl.trimmed();
  const QLocale locale = LocaleSettings::instance().qtLocale();
  // Bodies no other test has read.
  const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
  auto body = [&](const char* first, int paragraphs) {
    return QStringLiteral("<p>%1 %2</p>").arg(QLatin1String(first), run) +
           QStringLiteral("<p>lorem <b>ipsum</b> dolor sit amet</p>").repeated(paragraphs);
  };
  auto firstText = [](const MessageHtmlDocument& document) {
    return document.blocks().isEmpty() ? QString() : document.blocks().first().toMap().value("text").toString();
  };
  auto read = [](const MessageHtmlDocument& document) {
    return testing_support::waitUntil([&] { return !document.reading() && !document.blocks().isEmpty(); });
  };
  MessageHtmlDocument document;
  const struct {
    const char* name;
    int paragraphs;
  } sizes[] = {{"short", 2}, {"long", 30000}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(size.name);
    document.setMessageId(1);
    document.setContent(body(size.name, size.paragraphs));
    EXPECT_TRUE(document.reading());
    EXPECT_TRUE(document.blocks().isEmpty());
    EXPECT_TRUE(document.placeholder().startsWith(QStringLiteral("%1 %2\nlorem ipsum").arg(QLatin1String(size.name), run)))
        << document.placeholder().left(80).toStdString();
    ASSERT_TRUE(read(document));
    EXPECT_TRUE(firstText(document).contains(size.name)) << firstText(document).toStdString();
    EXPECT_TRUE(document.placeholder().isEmpty());
    EXPECT_EQ(document.truncated(), size.paragraphs > 1000);
  }

  // A recycled row: the content comes first, the id while it is read.
  document.setContent(body("recycled", 30000));
  EXPECT_TRUE(document.blocks().isEmpty()) << "nothing of the earlier message shows";
  QCoreApplication::processEvents();  // the read starts
  document.setMessageId(2);
  ASSERT_TRUE(read(document));
  EXPECT_TRUE(firstText(document).contains("recycled")) << firstText(document).toStdString();

  // The row is given another message, and a message is edited, while a long one is read:
  // the short ones are read first, and the long one, read later, never shows.
  const struct {
    const char* name;
    qint64 nextId;
  } moves[] = {{"recycled", 4}, {"edited", 3}};
  for (const auto& move : moves) {
    SCOPED_TRACE(move.name);
    const QString stale = body("stale", 30000) + QString::fromLatin1(move.name);
    document.setMessageId(3);
    document.setContent(stale);
    QCoreApplication::processEvents();
    document.setMessageId(double(move.nextId));
    document.setContent(body(move.name, 1));
    ASSERT_TRUE(read(document));
    EXPECT_TRUE(firstText(document).contains(move.name)) << firstText(document).toStdString();
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return message_html::findCachedMessage(0, stale, base, locale) != nullptr; }));
    for (int turn = 0; turn < 10; ++turn) QCoreApplication::processEvents();
    EXPECT_TRUE(firstText(document).contains(move.name)) << firstText(document).toStdString();
  }
}

// A read that takes longer than its limit gives way to the body's plain text, a
// paragraph a line, escaped; the row's spoken name and the chat list's line read the
// same. The plain text only stands in: once the readers are free the body is read,
// and shows rich, also when it is shown again.
TEST_F(MessageHtmlViewTest, AReadPastItsLimitShowsThePlainTextUntilItIsRead) {
  // Both readers held, as by reads of two huge bodies.
  testing_support::HeldReaders held;
  const QString html = QStringLiteral("<p>first <b>line</b> &amp; &lt;tag&gt; %1</p><ul><li>second</li></ul>")
                           .arg(QDateTime::currentMSecsSinceEpoch());
  MessageHtmlDocument document;
  document.setMessageId(1);
  document.setContent(html);
  QStringList spoken;
  QList<bool> standIns;
  message_html::readSpokenText(html, &document, [&](const QString& text, bool standIn) {
    spoken.append(text);
    standIns.append(standIn);
  });
  // The chat list's line of it too: the whole text first, then the first line alone.
  QStringList lines;
  message_html::readLine(html, QLocale(), &document, [&](std::shared_ptr<const message_html::MessageLine> line) {
    lines.append(line && !line->preview.isEmpty() ? line->preview.first().text : QString());
  });
  const bool plain =
      testing_support::waitUntil([&] { return !document.reading() && !spoken.isEmpty() && !lines.isEmpty(); });
  const QVariantList blocks = document.blocks();
  if (!plain) held.release();
  ASSERT_TRUE(plain);
  ASSERT_EQ(blocks.size(), 2);
  EXPECT_TRUE(blocks[0].toMap().value("text").toString().startsWith(QStringLiteral("first line &amp; &lt;tag&gt; ")))
      << blocks[0].toMap().value("text").toString().toStdString();
  EXPECT_EQ(blocks[1].toMap().value("text").toString(), QStringLiteral("second"));
  EXPECT_TRUE(spoken.first().startsWith(QStringLiteral("first line & <tag> "))) << spoken.first().toStdString();
  EXPECT_EQ(standIns, QList<bool>{true});

  // The readers are free: the body is read in full, at once.
  held.release();
  auto rich = [](const MessageHtmlDocument& shown) {
    const QVariantList now = shown.blocks();
    return !now.isEmpty() && now[0].toMap().value("text").toString().contains(QStringLiteral("<b>line</b>"));
  };
  EXPECT_TRUE(testing_support::waitUntil([&] { return rich(document); }, std::chrono::seconds(1)));
  ASSERT_TRUE(testing_support::waitUntil([&] { return standIns.size() == 2; }));
  EXPECT_EQ(standIns.last(), false);
  ASSERT_TRUE(testing_support::waitUntil([&] { return lines.size() == 2; }));
  EXPECT_TRUE(lines.first().endsWith(QStringLiteral(" second"))) << lines.first().toStdString();
  EXPECT_FALSE(lines.last().contains(QStringLiteral("second"))) << lines.last().toStdString();
  // Shown again (the topic reopened), it is rich from the start.
  MessageHtmlDocument again;
  again.setMessageId(1);
  again.setContent(html);
  EXPECT_FALSE(again.reading());
  EXPECT_TRUE(rich(again));
  message_html::readers().waitForDone();
}

// Pictures of a body shown as its plain text while its read waits (a spoiler, a
// formula, an image's name and one long word that wraps), in both themes, widths
// and languages, under <build>/shots/plain_body_*.png.
TEST_F(MessageHtmlViewTest, PlainTextPictures) {
  testing_support::HeldReaders held;
  const QString html =
      QStringLiteral("<p>Plain %1 &hellip; <b>bold</b> and <img alt=\":party_parrot:\" class=\"emoji\" "
                     "src=\"/user_avatars/1/emoji/1.gif\"></p><div class=\"spoiler-block\"><div "
                     "class=\"spoiler-header\"><p>The ending</p></div><div class=\"spoiler-content\" "
                     "aria-hidden=\"true\"><p>hidden</p></div></div><p><span class=\"katex\"><annotation "
                     "encoding=\"application/x-tex\">e^{i\\pi} = -1</annotation></span></p><p>")
          .arg(QDateTime::currentMSecsSinceEpoch()) +
      QStringLiteral("x").repeated(3000) + QStringLiteral("</p>");
  load({html}, {1280, 760});
  const int written = testing_support::saveShots(view->window(), settings, QStringLiteral("plain_body"),
                                                 {{1280, "wide"}, {420, "narrow"}}, 760);
  held.release();
  EXPECT_EQ(written, 16);
  view.reset();
  message_html::readers().waitForDone();
}

// The worst shapes a hostile server could send, in a message row: the window's thread
// keeps turning its event loop while the body waits for its read, the row keeps an
// estimate of its height meanwhile, and the body shows once read on the worker.
TEST_F(MessageHtmlViewTest, AHostileBodyNeverHoldsTheWindow) {
  // At the size the server allows at most, so the read takes a while.
  constexpr qsizetype kSize = 1024 * 1024;
  QString attributes;
  for (int i = 0; attributes.size() < kSize; ++i) attributes += QStringLiteral("a%1=x ").arg(i);
  const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
  const struct {
    const char* name;
    QString html;
  } cases[] = {
      {"an unterminated tag of 1 MB of attributes",
       QStringLiteral("<p>hostile %1</p><span ").arg(run) + attributes},
      {"divs hidden in a script",
       QStringLiteral("<p>hostile %1</p><script><!--><script></script>").arg(run) +
           QStringLiteral("<div>").repeated(kSize / 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    load({QStringLiteral("<p>before</p>")}, {600, 400});
    QQuickItem* html = nullptr;
    ASSERT_TRUE(testing_support::waitUntil([&] {
      QList<QQuickItem*> items;
      collect(view->find<QQuickItem>(QStringLiteral("list")), items);
      for (QQuickItem* item : items) {
        if (item->objectName() == u"html_0") html = item;
      }
      return html && !html->property("document").value<QObject*>()->property("reading").toBool();
    }));
    auto* document = html->property("document").value<QObject*>();
    // The readers held first, as by other huge bodies: the window's thread waits for
    // nothing while the body waits for its read.
    testing_support::HeldReaders held;
    int ticks = 0;
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] { ticks += document->property("reading").toBool() ? 1 : 0; });
    timer.start();
    html->setProperty("content", c.html);
    const bool turning = QTest::qWaitFor([&] { return ticks >= 5; }, 1500);
    const bool reading = document->property("reading").toBool();
    held.release();
    EXPECT_TRUE(turning) << "the event loop turned while the body waited for its read";
    EXPECT_TRUE(reading);
    EXPECT_GT(html->implicitHeight(), 0) << "an estimate of the body's height";
    // Then the read itself runs on the worker, and the body shows once read.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !document->property("reading").toBool(); }));
    const QVariantList blocks = document->property("blocks").toList();
    ASSERT_FALSE(blocks.isEmpty());
    EXPECT_TRUE(blocks.first().toMap().value("text").toString().contains(run));
    view.reset();
  }
}

// Pictures of large bodies built over several turns (a quote in joined pieces, a
// table whose rows follow, a long code block in parts), in both themes, widths and
// languages, under <build>/shots/large_bodies_*.png.
TEST_F(MessageHtmlViewTest, LargeBodiesPictures) {
  QString table = QStringLiteral("<table><thead><tr>") + QStringLiteral("<th>head</th>").repeated(8) +
                  QStringLiteral("</tr></thead><tbody>");
  for (int r = 0; r < 12; ++r) table += "<tr>" + QStringLiteral("<td>cell %1</td>").arg(r).repeated(8) + "</tr>";
  table += QStringLiteral("</tbody></table>");
  QString code = QStringLiteral("<pre><code>");
  for (int line = 0; line < 400; ++line) code += QStringLiteral("line %1: int x = 0;\n").arg(line);
  code += QStringLiteral("</code></pre>");
  const QString quote = "<blockquote>" + QStringLiteral("<p>outer</p>").repeated(10) + "<blockquote>" +
                        QStringLiteral("<p>inner</p>").repeated(24) + "</blockquote>" +
                        QStringLiteral("<p>outer again</p>").repeated(3) + "</blockquote><p>reply</p>";
  load({quote, table, code}, {900, 2400});
  QQuickItem* list = view->find<QQuickItem>(QStringLiteral("list"));
  ASSERT_NE(list, nullptr);
  auto settled = [&] {
    QList<QQuickItem*> items;
    collect(list, items);
    int htmls = 0;
    for (QQuickItem* item : items) {
      if (!item->objectName().startsWith(u"html_")) continue;
      ++htmls;
      if (item->property("document").value<QObject*>()->property("building").toBool()) return false;
    }
    return htmls == 3;
  };
  ASSERT_TRUE(testing_support::waitUntil(settled));
  EXPECT_EQ(testing_support::saveShots(view->window(), settings, QStringLiteral("large_bodies"),
                                       {{900, "wide"}, {420, "narrow"}}, 2400),
            16);
}

// Pictures of the demo messages, light and dark, wide and narrow, under <build>/message_html/.
// A long code line, a wide table and a wide formula scroll sideways by Shift with the
// wheel, by a horizontal wheel and by their scroll bar; a plain wheel is left to the list.
TEST_F(MessageHtmlViewTest, WideBlocksScrollSideways) {
  QString line;
  for (int i = 0; i < 30; ++i) line += QStringLiteral("long_identifier_%1 + ").arg(i);
  const QString code = "<div class=\"codehilite\"><pre><span></span><code>" + line + "</code></pre></div>";
  const QString table = QStringLiteral("<table><thead><tr>") + QStringLiteral("<th>a wide heading</th>").repeated(12) +
                        QStringLiteral("</tr></thead><tbody><tr>") + QStringLiteral("<td>cell</td>").repeated(12) +
                        QStringLiteral("</tr></tbody></table>");
  QString mathml;
  for (int i = 0; i < 40; ++i) mathml += QStringLiteral("<mi>x</mi><mo>+</mo>");
  const QString formula = "<p><span class=\"katex-display\"><span class=\"katex\"><span class=\"katex-mathml\"><math "
                          "display=\"block\"><semantics><mrow>" + mathml + "<mn>1</mn></mrow><annotation>x</annotation>"
                          "</semantics></math></span></span></span></p>";
  QStringList contents{code, table, formula};
  load(contents, {420, 900});
  QQuickItem* list = view->find<QQuickItem>(QStringLiteral("list"));
  ASSERT_NE(list, nullptr);
  QList<QQuickItem*> areas;
  ASSERT_TRUE(testing_support::waitUntil([&] {
    QList<QQuickItem*> items;
    collect(list, items);
    areas.clear();
    for (QQuickItem* item : items) {
      if (item->objectName() == u"sidewaysScrollArea" && item->isVisible()) areas.append(item);
    }
    return areas.size() == 3 && std::all_of(areas.cbegin(), areas.cend(), [](QQuickItem* a) {
             return a->property("wide").toBool();
           });
  })) << areas.size();
  const auto wheel = [&](QQuickItem* item, QPoint angle, Qt::KeyboardModifiers modifiers) {
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 3));
    QWheelEvent event(at, view->window()->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view->window(), &event);
    return event.isAccepted();
  };
  for (QQuickItem* area : areas) {
    auto* bar = area->property("scrollBar").value<QQuickItem*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_GT(bar->height(), 0);
    // The bar sits below the content, not over its last line.
    EXPECT_GE(bar->mapToItem(area, QPointF(0, 0)).y() + 0.5, area->property("contentHeight").toDouble());
    EXPECT_EQ(area->property("contentX").toDouble(), 0);
    wheel(area, QPoint(0, -120), Qt::ShiftModifier);
    EXPECT_GT(area->property("contentX").toDouble(), 0);
    const double shifted = area->property("contentX").toDouble();
    wheel(area, QPoint(-120, 0), Qt::NoModifier);
    EXPECT_GT(area->property("contentX").toDouble(), shifted);
    wheel(area, QPoint(240, 0), Qt::NoModifier);
    wheel(area, QPoint(240, 0), Qt::NoModifier);
    EXPECT_EQ(area->property("contentX").toDouble(), 0);
    // A plain wheel is not the block's.
    wheel(area, QPoint(0, -120), Qt::NoModifier);
    EXPECT_EQ(area->property("contentX").toDouble(), 0);
  }
  EXPECT_EQ(testing_support::saveShots(view->window(), settings, QStringLiteral("wide_blocks"),
                                       {{900, "wide"}, {420, "narrow"}}, 900),
            16);
}

TEST_F(MessageHtmlViewTest, Pictures) {
  const QString outDir = QCoreApplication::applicationDirPath() + QStringLiteral("/../message_html");
  ASSERT_TRUE(QDir().mkpath(outDir));
  const QStringList contents = demoContents();
  Theme* theme = Theme::instance();
  for (const QSize size : {QSize(900, 1400), QSize(420, 1400)}) {
    for (const bool dark : {false, true}) {
      theme->setDark(dark);
      QTRY_COMPARE_WITH_TIMEOUT(theme->shown().colorScheme == theme->target().colorScheme, true, 2000);
      for (const int start : {0, 25, 50}) {
        load(contents.mid(start, 25), size);
        QTest::qWait(300);
        const QString file = QStringLiteral("%1/messages_%2_%3_%4.png")
                                 .arg(outDir, size.width() > 768 ? "wide" : "narrow", dark ? "dark" : "light")
                                 .arg(start);
        EXPECT_TRUE(view->window()->grabWindow().save(file)) << file.toStdString();
        view.reset();
      }
    }
  }
  theme->setDark(false);
}

using testing_support::SilentLogSink;

// Pictures of the showcase conversation as the development server gives it, with the
// organization's pictures loaded through the signed-in client as in the program:
// light and dark, wide and narrow, under <build>/message_html/showcase_*.png; the
// handwritten shapes also in Russian.
TEST_F(MessageHtmlViewTest, ShowcasePictures) {
  const QString outDir = QCoreApplication::applicationDirPath() + QStringLiteral("/../message_html");
  ASSERT_TRUE(QDir().mkpath(outDir));
  const QString fixture = testing_support::writeShowcaseFixture(dir.path());
  ASSERT_FALSE(fixture.isEmpty());
  testing_support::DevServer server(testing_support::DevServer::Options{.fixture = fixture});
  AppConstants::baseUrl = server.baseUrl();
  const auto me = server.user();
  auto tokens = std::make_shared<InMemoryTokenStorage>();
  testing_support::await(tokens->saveToken(server.baseUrl(), me.email, me.apiKey));
  Container& container = Container::instance();
  container.unregister<HttpClient>();
  auto client = DioFactory::build(server.baseUrl(), tokens, std::make_shared<SilentLogSink>());
  container.registerLazySingleton<HttpClient>([client] { return client; });
  const QByteArray narrow = QUrl::toPercentEncoding(
      R"([{"operator":"channel","operand":"engineering"},{"operator":"topic","operand":"rendering showcase"}])");
  const auto answer = server.call(
      "GET", "/api/v1/messages?anchor=oldest&num_before=0&num_after=1000&narrow=" + QString::fromLatin1(narrow), {},
      me.authorization());
  QStringList contents;
  for (const QJsonValue& m : answer.json()["messages"].toArray()) contents.append(m["content"].toString());
  ASSERT_GE(contents.size(), 12);
  // The handwritten shapes come first, six a picture; then the corpus, twelve a picture.
  QList<std::pair<qsizetype, qsizetype>> pages{{0, 6}, {6, 6}};
  for (qsizetype start = 12; start < contents.size(); start += 12) pages.append({start, 12});
  Theme* theme = Theme::instance();
  for (const AppLocale language : {AppLocale::en, AppLocale::ru}) {
    settings.setLocale(language);
    LocaleSettings::instance().setLocale(language);
    for (const QSize size : {QSize(900, 1600), QSize(420, 1600)}) {
      for (const bool dark : {false, true}) {
        theme->setDark(dark);
        QTRY_COMPARE_WITH_TIMEOUT(theme->shown().colorScheme == theme->target().colorScheme, true, 2000);
        for (const auto& [start, count] : pages) {
          if (language == AppLocale::ru && start >= 12) break;
          load(contents.mid(start, count), size);
          QTest::qWait(start < 12 ? 1500 : 400);  // the showcase's pictures come over the network
          const QString file = QStringLiteral("%1/showcase_%2_%3_%4_%5.png")
                                   .arg(outDir, size.width() > 768 ? "wide" : "narrow", dark ? "dark" : "light")
                                   .arg(start, 3, 10, QLatin1Char('0'))
                                   .arg(language == AppLocale::ru ? "ru" : "en");
          EXPECT_TRUE(view->window()->grabWindow().save(file)) << file.toStdString();
          // The handwritten spoiler once more, opened.
          QList<QQuickItem*> items;
          collect(view->root(), items);
          bool opened = false;
          for (QQuickItem* item : items) {
            if (start < 12 && item->objectName() == u"messageSpoiler") opened = item->setProperty("revealed", true);
          }
          if (opened) {
            QTest::qWait(500);
            const QString open = QString(file).replace(QStringLiteral(".png"), QStringLiteral("_open.png"));
            EXPECT_TRUE(view->window()->grabWindow().save(open)) << open.toStdString();
          }
          view.reset();
        }
      }
    }
  }
  settings.setLocale(AppLocale::en);
  LocaleSettings::instance().setLocale(AppLocale::en);
  theme->setDark(false);
  container.unregister<HttpClient>();
  // The organization's emoji and the moving upload (drawn from its thumbnail) came with the user's credentials.
  for (const QString& path : {QStringLiteral("/user_avatars/realm/emoji/tavrel.svg"),
                             QStringLiteral("/user_uploads/thumbnail/2/5c/Gx8kTq3w/test-pattern.gif/")}) {
    bool fetched = false;
    for (const QJsonValue& request : server.requests()) {
      fetched |= request["path"].toString().startsWith(path) &&
                 request["headers"].toObject().keys().join(",").toLower().contains("authorization");
    }
    EXPECT_TRUE(fetched) << path.toStdString();
  }
}

// An upload named as a video whose bytes are a playlist: the player refuses it and
// the message offers the file for download instead of a broken video.
TEST_F(MessageHtmlViewTest, ARefusedVideoIsOfferedAsAFile) {
  testing_support::DevServer server;
  AppConstants::baseUrl = server.baseUrl();
  const auto me = server.user();
  auto tokens = std::make_shared<InMemoryTokenStorage>();
  testing_support::await(tokens->saveToken(server.baseUrl(), me.email, me.apiKey));
  Container& container = Container::instance();
  container.unregister<HttpClient>();
  auto client = DioFactory::build(server.baseUrl(), tokens, std::make_shared<SilentLogSink>());
  container.registerLazySingleton<HttpClient>([client] { return client; });
  MultipartBody body;
  body.files.append(MultipartFile{"file", "holiday.mp4", "video/mp4", "#EXTM3U\nhttp://127.0.0.1:9/a.mp4\n", {}});
  auto posting = client->post("/user_uploads", RequestBody::fromMultipart(body));
  const QString href = testing_support::await(std::move(posting)).json.toObject().value("url").toString();
  ASSERT_FALSE(href.isEmpty());
  load({QStringLiteral("<p>Our holiday:</p><p><a href=\"%1\">holiday.mp4</a></p>").arg(href)}, {900, 400});
  auto find = [&](const QString& name) -> QQuickItem* {
    QList<QQuickItem*> items;
    collect(view->window()->contentItem(), items);
    for (QQuickItem* item : items) {
      if (item->objectName() == name) return item;
    }
    return nullptr;
  };
  ASSERT_TRUE(testing_support::waitUntil([&] {
    QQuickItem* media = find(QStringLiteral("authorizedMedia"));
    return media && media->property("refused").toBool();
  }));
  QQuickItem* tile = find(QStringLiteral("messageFileTile"));
  ASSERT_NE(tile, nullptr);
  EXPECT_TRUE(tile->isVisible());
  EXPECT_FALSE(find(QStringLiteral("videoError"))->isVisible());
  EXPECT_EQ(testing_support::saveShots(view->window(), settings, QStringLiteral("refused_video"),
                                       {{900, "wide"}, {420, "narrow"}}, 300),
            16);
  view.reset();
  container.unregister<HttpClient>();
}

}  // namespace
