// The chat server's own markdown cases, read from the shared corpus as they stand:
// every case draws without loss, and the text one can select from the drawn body
// reads as the server's plain-text reading.

#include "core/config/app_constants.h"
#include "core/widgets/message/html/message_html_blocks.h"
#include "core/widgets/message/html/message_html_limits.h"
#include "core/widgets/message/html/message_spoken_text.h"
#include "features/messenger/message_preview.h"
#include "support/frames.h"
#include "support/qml_view.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlNetworkAccessManagerFactory>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QTest>
#include "support/test_paths.h"
#include "support/await.h"

#include <functional>

using testing_support::QmlView;

namespace {

// The corpus beside the project's checkout (or its worktree), or where
// TAVREL_SHARED_DIR says.
QString corpusFile() {
  QStringList roots;
  if (qEnvironmentVariableIsSet("TAVREL_SHARED_DIR")) roots.append(qEnvironmentVariable("TAVREL_SHARED_DIR"));
  QDir dir(testing_support::sourceDir());
  for (int up = 0; up < 3 && dir.cdUp(); ++up) roots.append(dir.filePath(QStringLiteral("shared")));
  for (const QString& root : roots) {
    const QString path = root + QStringLiteral("/corpus/server-html/cases.json");
    if (QFileInfo::exists(path)) return path;
  }
  return {};
}

QString collapsed(QString text) {
  text.remove(QRegularExpression(QStringLiteral("[\\x{2005}\\x{2006}\\x{200b}]")));
  return text.simplified();
}

using testing_support::collect;

// The text of every shown, selectable run under an item, in reading order.
QString selectableText(QQuickItem* root) {
  QList<QQuickItem*> items;
  collect(root, items);
  QStringList runs;
  for (QQuickItem* item : items) {
    if (!item->inherits("QQuickTextEdit") || !item->isVisible()) continue;
    // A run of message text reads as its selection would; code as it stands.
    QString text;
    if (item->metaObject()->indexOfMethod("plainText()") >= 0) {
      QVariant value;
      QMetaObject::invokeMethod(item, "plainText", Q_RETURN_ARG(QVariant, value));
      text = value.toString();
    } else {
      const int length = item->property("length").toInt();
      QMetaObject::invokeMethod(item, "getText", Q_RETURN_ARG(QString, text), Q_ARG(int, 0), Q_ARG(int, length));
    }
    runs.append(text);
  }
  return runs.join(QLatin1Char(' '));
}

// The corpus links to public sites: the view's own requests stay on loopback.
class LoopbackOnly : public QNetworkAccessManager {
 protected:
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override {
    const QString host = request.url().host();
    if (request.url().scheme().startsWith(QStringLiteral("http")) && host != u"127.0.0.1" && host != u"localhost") {
      QNetworkRequest refused(request);
      refused.setUrl(QUrl(QStringLiteral("http://127.0.0.1:9/refused")));
      return QNetworkAccessManager::createRequest(op, refused, data);
    }
    return QNetworkAccessManager::createRequest(op, request, data);
  }
};
class LoopbackOnlyFactory : public QQmlNetworkAccessManagerFactory {
 public:
  QNetworkAccessManager* create(QObject* parent) override {
    auto* manager = new LoopbackOnly;
    manager->setParent(parent);
    return manager;
  }
};

// The server's plain reading marks what we draw instead of writing it out: quote
// levels ("> " at a line's start) are bars beside the text, ordered list numbers
// ("3. ") are markers beside it, and a spoiler's hidden content ("(…)") is a
// "Show spoiler" box until tapped. None of these is selectable text.
QString withoutDrawnMarks(const QString& reading) {
  QStringList lines = reading.split(QLatin1Char('\n'));
  static const QRegularExpression quote(QStringLiteral("^(> ?)+"));
  static const QRegularExpression number(QStringLiteral("^\\s*\\d+\\. "));
  for (QString& line : lines) {
    line.remove(quote);
    line.remove(number);
    if (line.endsWith(QStringLiteral(" (…)"))) line.chop(4);
    else if (line == QStringLiteral("(…)")) line.clear();
  }
  return lines.join(QLatin1Char('\n'));
}

// Cases where what we show reads differently on purpose.
const QHash<QString, const char*> kReadsBetter = {
    // The time is shown in the reader's language and zone, not as the author typed it.
    {QStringLiteral("timestamp_backend_markdown_only"), "local time"},
    {QStringLiteral("timestamp_timezone"), "local time"},
    {QStringLiteral("timestamp_unix"), "local time"},
};

TEST(MessageHtmlCorpusTest, EveryCaseDrawsItsText) {
  const QString path = corpusFile();
  ASSERT_FALSE(path.isEmpty()) << "the shared corpus (set TAVREL_SHARED_DIR)";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonArray cases = QJsonDocument::fromJson(file.readAll())[QStringLiteral("regular_tests")].toArray();
  ASSERT_GT(cases.size(), 50);
  AppConstants::baseUrl = QStringLiteral("http://zulip.testserver");

  QStringList contents;
  for (const QJsonValue& c : cases) contents.append(c[QStringLiteral("expected_output")].toString());
  QTemporaryDir dir;
  const QString host = dir.filePath(QStringLiteral("Host.qml"));
  QFile qml(host);
  ASSERT_TRUE(qml.open(QIODevice::WriteOnly));
  qml.write(R"(import QtQuick
import Tavrel
Column {
  width: 700
  Repeater {
    model: contents
    delegate: MessageHtml {
      required property string modelData
      required property int index
      objectName: "case_" + index
      width: 700
      content: modelData
      messageId: index + 1
    }
  }
}
)");
  qml.close();
  // Pictures of public sites fail here; nothing else may warn.
  QStringList warnings;
  static QStringList* sink = nullptr;
  sink = &warnings;
  const auto previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg && sink && text.contains(".qml") && !text.contains("QML Image:")) {
      sink->append(text);
    }
  });
  qputenv("TAVREL_LOOPBACK_ONLY", "1");
  LoopbackOnlyFactory loopback;
  QmlView view(QUrl::fromLocalFile(host), {700, 800});
  view.engine()->setNetworkAccessManagerFactory(&loopback);
  view.context()->setContextProperty(QStringLiteral("contents"), contents);
  ASSERT_TRUE(view.load()) << view.errors().toStdString();
  // Bodies are read on the readers' worker.
  const bool read = QTest::qWaitFor(
      [&] {
        for (QQuickItem* item : view.root()->childItems()) {
          const auto* document = item->property("document").value<QObject*>();
          if (document && document->property("reading").toBool()) return false;
        }
        return true;
      },
      30000);
  // What the read bodies lay out and draw has warned by the next frame.
  const bool drawn = read && testing_support::waitForFrame(view.window()) && testing_support::drainEvents();
  qInstallMessageHandler(previous);
  ASSERT_TRUE(read);
  ASSERT_TRUE(drawn);
  sink = nullptr;
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();

  int compared = 0;
  for (qsizetype i = 0; i < cases.size(); ++i) {
    const QJsonObject c = cases[i].toObject();
    const QString name = c[QStringLiteral("name")].toString();
    SCOPED_TRACE(name.toStdString());
    QQuickItem* html = nullptr;
    for (QQuickItem* item : view.root()->childItems()) {
      if (item->objectName() == QStringLiteral("case_%1").arg(i)) html = item;
    }
    ASSERT_NE(html, nullptr);
    EXPECT_FALSE(html->property("document").value<QObject*>()->property("truncated").toBool());
    const QString shown = collapsed(selectableText(html));
    // Nothing of the server's text is lost: every word of the plain reading is shown.
    if (!c.contains(QStringLiteral("text_content")) || kReadsBetter.contains(name)) continue;
    ++compared;
    EXPECT_EQ(shown.toStdString(),
              collapsed(withoutDrawnMarks(c[QStringLiteral("text_content")].toString())).toStdString());
  }
  EXPECT_GT(compared, 50);
  AppConstants::baseUrl.clear();
}

// The pictures of the corpus cases, and the upload format of current servers (which
// the corpus does not hold): the organization's uploads are read as uploads (loaded
// with its credentials) whatever the markup; every other picture stays anonymous.
TEST(MessageHtmlCorpusTest, UploadsAreReadByTheirAddress) {
  const QString path = corpusFile();
  ASSERT_FALSE(path.isEmpty()) << "the shared corpus (set TAVREL_SHARED_DIR)";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString base = QStringLiteral("http://zulip.testserver");
  QList<QPair<QString, QString>> cases;
  for (const QJsonValue& c : QJsonDocument::fromJson(file.readAll())[QStringLiteral("regular_tests")].toArray()) {
    cases.append({c[QStringLiteral("name")].toString(), c[QStringLiteral("expected_output")].toString()});
  }
  const QString link = QStringLiteral(R"(<div class="message_inline_image"><a href="/user_uploads/2/ab/xyz/image.png" title="image.png">)");
  cases.append({"server 9 thumbnail", link + R"(<img data-original-dimensions="1920x1080" src="/user_uploads/thumbnail/2/ab/xyz/image.png/840x560.webp"></a></div>)"});
  cases.append({"thumbnail with the type", link + R"(<img data-original-content-type="image/png" data-original-dimensions="1920x1080" src="/user_uploads/thumbnail/2/ab/xyz/image.png/840x560.webp"></a></div>)"});
  cases.append({"thumbnail still being made", link + R"(<img class="image-loading-placeholder" data-original-dimensions="1920x1080" src="/static/images/loading/loader-black.svg"></a></div>)"});
  int uploads = 0;
  for (const auto& [name, html] : cases) {
    SCOPED_TRACE(name.toStdString());
    std::function<void(const message_html::Blocks&)> check = [&](const message_html::Blocks& blocks) {
      for (const message_html::Block& block : blocks) {
        check(block.children);
        if (block.kind != message_html::BlockKind::image) continue;
        const bool own = block.url.startsWith(base + QStringLiteral("/user_uploads/"));
        EXPECT_EQ(block.anonymous, !own) << block.url.toStdString();
        if (own) {
          ++uploads;
          const QString upload = base + QStringLiteral("/user_uploads/2/ab/xyz/image.png");
          // Drawn from the server's thumbnail where there is one; the upload opens full size.
          if (html.contains("840x560.webp")) {
            EXPECT_EQ(block.url, base + QStringLiteral("/user_uploads/thumbnail/2/ab/xyz/image.png/840x560.webp"));
            EXPECT_EQ(block.original, upload);
          } else {
            EXPECT_EQ(block.url, upload);
            EXPECT_TRUE(block.original.isEmpty());
          }
          // The original's size, fitted into the thumbnail's format when there is one.
          EXPECT_EQ(QSize(block.width, block.height), html.contains("840x560") ? QSize(840, 472) : QSize(1920, 1080));
        }
      }
    };
    check(message_html::buildBlocks(html, base));
  }
  EXPECT_EQ(uploads, 3);
}

// Every case passes the readers' pre-pass as the server wrote it: nothing of an
// ordinary message is cut, left out or counted as made again.
TEST(MessageHtmlCorpusTest, EveryCasePassesThePrePassWhole) {
  const QString path = corpusFile();
  ASSERT_FALSE(path.isEmpty()) << "the shared corpus (set TAVREL_SHARED_DIR)";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonArray cases = QJsonDocument::fromJson(file.readAll())[QStringLiteral("regular_tests")].toArray();
  ASSERT_GT(cases.size(), 50);
  for (const QJsonValue& value : cases) {
    const QString html = value[QStringLiteral("expected_output")].toString();
    SCOPED_TRACE(value[QStringLiteral("name")].toString().toStdString());
    bool cut = true;
    EXPECT_EQ(message_html::boundedInput(html, &cut), html.toUtf8());
    EXPECT_FALSE(cut);
  }
}

// The chat list's line and the spoken text of every case: a spoiler's hidden
// words never show, a formula reads once, a time reads as the body shows it.
TEST(MessageHtmlCorpusTest, EveryCasePreviewsAsItsBody) {
  const QString path = corpusFile();
  ASSERT_FALSE(path.isEmpty()) << "the shared corpus (set TAVREL_SHARED_DIR)";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QJsonArray cases = QJsonDocument::fromJson(file.readAll())[QStringLiteral("regular_tests")].toArray();
  const QLocale locale(QLocale::English);
  static const QRegularExpression tex(QStringLiteral("<annotation encoding=\"application/x-tex\">([^<]*)</annotation>"));
  static const QRegularExpression time(QStringLiteral("<time datetime=\"([^\"]*)\">"));
  int spoilers = 0;
  int formulas = 0;
  int times = 0;
  for (const QJsonValue& value : cases) {
    const QString name = value[QStringLiteral("name")].toString();
    const QString html = value[QStringLiteral("expected_output")].toString();
    SCOPED_TRACE(name.toStdString());
    QString preview;
    for (const message_preview::Run& run : message_preview::parse(html)) preview += run.text;
    const QString spoken = message_html::spokenText(html, {}, locale);
    const message_html::Message body = message_html::parseMessage(html, QStringLiteral("http://zulip.testserver"), locale);

    // Words only a spoiler's hidden part holds.
    QString header;
    QString hidden;
    for (const message_html::Block& block : body.blocks) {
      if (block.kind == message_html::BlockKind::spoilerHeader) header += block.text + QLatin1Char(' ');
      for (const message_html::Block& child : block.children) {
        if (block.kind == message_html::BlockKind::spoiler) hidden += child.text + QLatin1Char(' ');
      }
    }
    if (body.blocks.size() > 0 && html.contains(QStringLiteral("spoiler-content"))) ++spoilers;
    static const QRegularExpression word(QStringLiteral("\\w{4,}"));
    for (auto it = word.globalMatch(hidden); it.hasNext();) {
      const QString w = it.next().captured();
      if (header.contains(w) || w == u"href" || w == u"http" || w == u"https") continue;
      EXPECT_FALSE(preview.contains(w)) << "preview " << preview.toStdString() << " shows " << w.toStdString();
      EXPECT_FALSE(spoken.contains(w)) << "spoken " << spoken.toStdString() << " says " << w.toStdString();
    }

    // A formula's source once, where the reader reaches it.
    QStringList sources;
    for (auto it = tex.globalMatch(html); it.hasNext();) {
      sources.append(QTextDocumentFragment::fromHtml(it.next().captured(1)).toPlainText().simplified());
    }
    for (const QString& source : sources) {
      if (source.size() < 3) continue;
      ++formulas;
      EXPECT_EQ(spoken.count(source), sources.count(source)) << spoken.toStdString();
      EXPECT_LE(preview.count(source), sources.count(source)) << preview.toStdString();
    }

    // A time as the body writes it.
    for (auto it = time.globalMatch(html); it.hasNext();) {
      const QDateTime when = QDateTime::fromString(it.next().captured(1), Qt::ISODate).toLocalTime();
      const QString shown = locale.toString(when.date(), QStringLiteral("ddd, d MMM yyyy")) + QStringLiteral(", ") +
                            locale.toString(when.time(), QLocale::ShortFormat);
      ++times;
      EXPECT_TRUE(body.blocks.value(0).text.contains(shown.toHtmlEscaped())) << body.blocks.value(0).text.toStdString();
      EXPECT_TRUE(preview.contains(shown)) << preview.toStdString();
      EXPECT_TRUE(spoken.contains(shown)) << spoken.toStdString();
    }
  }
  EXPECT_GE(spoilers, 3);
  EXPECT_GE(formulas, 3);
  EXPECT_GE(times, 3);
}

}  // namespace
