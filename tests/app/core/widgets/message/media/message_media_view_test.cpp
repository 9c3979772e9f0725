// The media views of messages: the full-screen image (fit, zoom limits, the ways
// it closes), and the demo organization's messages drawn with the development
// server's pictures, clip and link card, for review in pictures.

#include "core/config/app_constants.h"
#include "core/config/theme/theme.h"
#include "core/dependency_injection/container.h"
#include "core/network/dio_factory.h"
#include "core/network/http_client.h"
#include "core/network/interceptors/http_logger_interceptor.h"
#include "i18n/locale_settings.h"
#include "i18n/translation_provider.h"
#include "services/token_storage/in_memory_token_storage.h"

#include "support/await.h"
#include "support/devserver.h"
#include "support/qml_view.h"
#include "support/view_shots.h"
#include "support/silent_log_sink.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QAccessible>
#include <QTest>
#include <QUrlQuery>

using testing_support::await;
using testing_support::QmlView;

namespace {

// Encodes a plain one-colour picture of exactly w by h pixels as PNG bytes in memory, so a test
// can work out its scales from the size alone and needs neither a file nor a server.
QByteArray png(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(QColor("#3a6ea5"));
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return buffer.data();
}

// Writes the QML source to a file, because QmlView takes a URL. The name comes from a hash of the
// source, so different hosts in one directory get different files and the same source rewrites its
// own. The view comes back not yet loaded: callers set their context properties first and then
// call load(). The directory has to outlive that call.
std::unique_ptr<QmlView> loadQml(QTemporaryDir& dir, const QByteArray& qml, QSize size) {
  const QString path = dir.filePath(QStringLiteral("Host%1.qml").arg(qHash(qml)));
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(qml);
  file.close();
  return std::make_unique<QmlView>(QUrl::fromLocalFile(path), size);
}

TEST(ImageFullScreenViewTest, FitsZoomsAndCloses) {
  QTemporaryDir dir;
  auto view = loadQml(dir, R"(import QtQuick
import Tavrel
ImageFullScreen {
  property int closed: 0
  fileName: "harbour.png"
  onBackRequested: closed++
})",
                      {800, 600});
  // 400 by 200: fits at 2 (the width), covers at 3, so zooms up to 6.
  view->context()->setContextProperty("unused", 0);
  ASSERT_TRUE(view->load()) << view->errors().toStdString();
  QQuickItem* page = view->root();
  // The bytes go in after loading and the picture turns visible some time later, hence the wait
  // below before anything is measured.
  page->setProperty("bytes", png(400, 200));
  auto* image = view->find<QQuickItem>("fullImage");
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return image->isVisible(); }, 10000));
  // 800 / 400 = 2 and 600 / 200 = 3. The smaller ratio shows the whole picture, the larger fills
  // the window, and the limit of 6 is twice the larger.
  EXPECT_DOUBLE_EQ(page->property("fitScale").toDouble(), 2.0);
  EXPECT_DOUBLE_EQ(page->property("maxScale").toDouble(), 6.0);
  EXPECT_DOUBLE_EQ(image->width(), 800);
  EXPECT_DOUBLE_EQ(image->height(), 400);
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(image);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("harbour.png"));

  // Wheel zoom stops at the largest scale, and zooming out at the fit.
  for (int i = 0; i < 20; ++i) QMetaObject::invokeMethod(page, "zoomBy", Q_ARG(QVariant, 1.5), Q_ARG(QVariant, 400), Q_ARG(QVariant, 300));
  // From 2 the steps go 3, 4.5 and then 6.75, which is cut to 6; the remaining calls must leave it
  // there. The arguments travel as QVariant because an untyped QML function takes them that way.
  EXPECT_DOUBLE_EQ(page->property("zoom").toDouble(), 6.0);
  EXPECT_DOUBLE_EQ(image->width(), 2400);
  for (int i = 0; i < 20; ++i) QMetaObject::invokeMethod(page, "zoomBy", Q_ARG(QVariant, 0.5), Q_ARG(QVariant, 400), Q_ARG(QVariant, 300));
  // On the way down 6 goes to 3, and the next halving, 1.5, is lifted back to the fit of 2.
  EXPECT_DOUBLE_EQ(page->property("zoom").toDouble(), 2.0);

  // Escape, the back button and a tap on the image each close it.
  QTest::keyClick(view->window(), Qt::Key_Escape);
  // The host only counts backRequested and does not leave the page, so one view can be closed
  // three ways in a row and the count tells which of them failed.
  EXPECT_EQ(page->property("closed").toInt(), 1);
  auto* back = view->find<QQuickItem>("imageBack");
  ASSERT_NE(back, nullptr);
  // The point lies 20 by 20 inside the button and is mapped to the scene, so the click follows the
  // button wherever the layout puts it.
  QTest::mouseClick(view->window(), Qt::LeftButton, {}, back->mapToScene({20, 20}).toPoint());
  EXPECT_EQ(page->property("closed").toInt(), 2);
  // The middle of the 800 by 600 window, over the image now that the zoom is back at the fit.
  QTest::mouseClick(view->window(), Qt::LeftButton, {}, QPoint(400, 300));
  EXPECT_EQ(page->property("closed").toInt(), 3);
  EXPECT_TRUE(view->window()->grabWindow().save(testing_support::shotsDir() + "/image_full_screen.png"));
}

using testing_support::SilentLogSink;

// The demo organization's messages as the server gives them, drawn with its
// pictures (fetched with the user's credentials), its clip and its link card.
class DemoMessagesViewTest : public testing_support::DevServerTest {
 protected:
  // Points the app's global state at the development server: the base address, and a client and
  // token storage in the container. The base SetUp runs first because server() is used right after
  // it.
  void SetUp() override {
    DevServerTest::SetUp();
    const auto me = server().user();
    AppConstants::baseUrl = server().baseUrl();
    auto tokens = std::make_shared<InMemoryTokenStorage>();
    // The token is stored before the client is built on the same storage, so its requests can go
    // out as this user.
    await(tokens->saveToken(server().baseUrl(), me.email, me.apiKey));
    Container& c = Container::instance();
    // The registrations made earlier are dropped before new ones take their place. Both factories
    // below return objects that already exist, so the client and whoever asks for TokenStorage
    // share one storage.
    c.unregister<HttpClient>();
    c.unregister<TokenStorage>();
    auto client = DioFactory::build(server().baseUrl(), tokens, std::make_shared<SilentLogSink>());
    c.registerLazySingleton<HttpClient>([client] { return client; });
    c.registerLazySingleton<TokenStorage>([tokens] { return tokens; });
    // The narrow parameter is an encoded empty list, "[]", so messages come from every
    // conversation: up to 200, counted back from the newest.
    const auto answer = server().call(
        "GET", "/api/v1/messages?anchor=newest&num_before=200&num_after=0&narrow=%5B%5D", {}, me.authorization());
    for (const QJsonValue& m : answer.json()["messages"].toArray()) contents.append(m["content"].toString());
  }
  // Takes the global registrations and the address away again, so that a later test in the same
  // process does not talk to this test's server. The base TearDown comes last.
  void TearDown() override {
    Container::instance().unregister<HttpClient>();
    Container::instance().unregister<TokenStorage>();
    AppConstants::baseUrl.clear();
    DevServerTest::TearDown();
  }
  // The rendered HTML of the fetched messages, in the order the server gave them; filled by SetUp
  // for each test.
  QStringList contents;
};

TEST_F(DemoMessagesViewTest, DrawsPicturesClipAndCard) {
  // The messages with media or a page link, first the ones the demo shows most.
  QStringList shown;
  for (const QString& c : contents) {
    if (c.contains(".mp4") || c.contains("/devserver/pages/")) shown.prepend(c);
    else if (c.contains("user_uploads")) shown.append(c);
  }
  // Without enough messages the list would be nearly empty and the pictures below would show
  // little, so the test stops here.
  ASSERT_GE(shown.size(), 8);
  QTemporaryDir dir;
  LocaleSettings locale;
  auto view = loadQml(dir, R"(import QtQuick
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
      height: body.implicitHeight + 20
      radius: 10
      color: Theme.scheme.surface
      MessageBody {
        id: body
        objectName: "body_" + index
        x: 10; y: 10
        maxWidth: parent.width - 20
        showSenderName: true
        senderFullName: "Cordelia Lear"
        content: parent.modelData
        messageId: parent.index + 1
        narrow: parent.width <= 768
        backgroundColor: parent.color
      }
    }
  }
})",
                      {1280, 800});
  // The list's model reads this name while the QML is being created, so it is set before load(),
  // as are the translations.
  view->context()->setContextProperty("contents", shown);
  TranslationProvider provider(locale);
  provider.install(view->context());
  ASSERT_TRUE(view->load()) << view->errors().toStdString();

  // Every picture loads with the user's credentials; the clip gets its preview.
  QList<QQuickItem*> images;
  // Walks the visual tree depth first, since a ListView keeps its rows under its content item. It
  // also goes on below a match, so nested items are found. A std::function is needed for the
  // lambda to call itself.
  std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
    for (QQuickItem* child : item->childItems()) {
      if (child->objectName() == "authorizedImage" || child->objectName() == "authorizedMedia" ||
          child->objectName() == "linkPreviewCard") {
        images.append(child);
      }
      collect(child);
    }
  };
  auto* list = view->find<QQuickItem>("list");
  ASSERT_NE(list, nullptr);
  // A ListView normally creates only the rows near its viewport. This buffer, in pixels, makes it
  // create those far below the 800 visible ones too; without it the counts would fall short.
  list->setProperty("cacheBuffer", 100000);
  // Rows come in over several frames on a busy machine: collect until the four pictures are there.
  const auto pictureCount = [&] {
    images.clear();
    collect(list);
    return std::count_if(images.begin(), images.end(),
                         [](QQuickItem* i) { return i->objectName() == "authorizedImage"; });
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return pictureCount() >= 4; }, 10000));
  int pictures = 0, clips = 0, cards = 0;
  for (QQuickItem* item : images) {
    if (item->objectName() == "authorizedImage") {
      ++pictures;
      // Loading is waited for picture by picture, and failure is checked only afterwards, because
      // failed says nothing final while a request is still running.
      EXPECT_TRUE(QTest::qWaitFor([&] { return !item->property("loading").toBool(); }, 10000));
      EXPECT_FALSE(item->property("failed").toBool());
      // An upload is named after its file.
      if (!item->property("anonymous").toBool()) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
        ASSERT_NE(node, nullptr);
        const QString file = item->property("fileName").toString();
        EXPECT_FALSE(file.isEmpty());
        EXPECT_EQ(node->text(QAccessible::Name), file);
      }
    } else if (item->objectName() == "authorizedMedia") {
      ++clips;
      // For a clip the loading state is on the object behind its video property, while failed is
      // read from the item itself.
      EXPECT_TRUE(QTest::qWaitFor([&] { return !item->property("video").value<QObject*>()->property("loading").toBool(); }, 10000));
      EXPECT_FALSE(item->property("failed").toBool());
    } else {
      ++cards;
    }
  }
  EXPECT_GE(pictures, 4);
  EXPECT_EQ(clips, 1);
  EXPECT_GE(cards, 1);  // the page link, and the outside links beside media

  // With margins of 12 on both sides a 1280 window gives rows of 1256, above the delegate's limit
  // of 768, and a 420 window gives 396, below it. Both layouts are therefore drawn.
  testing_support::saveShots(view->window(), locale, "message_media", {{1280, "wide"}, {420, "narrow"}}, 800);
}

// A message image given another address (a reused delegate) shows that one.
TEST_F(DemoMessagesViewTest, AnImageGivenAnotherAddressLoadsIt) {
  QTemporaryDir dir;
  auto view = loadQml(dir, R"(import QtQuick
import Tavrel
AuthorizedImage { })",
                      {900, 700});
  ASSERT_TRUE(view->load()) << view->errors().toStdString();
  QQuickItem* image = view->root();
  // 1280 by 800, then 960 by 640: 250 high, 400 and then 375 wide.
  image->setProperty("imageUrl", server().baseUrl() + "/user_uploads/2/71/Qv2bX9aT/sidebar-icons.png");
  // The height is held at 250, so the width follows the proportions: 1280 * 250 / 800 = 400.
  EXPECT_TRUE(QTest::qWaitFor([&] { return image->implicitWidth() == 400; }, 10000)) << image->implicitWidth();
  EXPECT_EQ(image->implicitHeight(), 250);
  // This address is a bare path where the first one included the server, so both forms are
  // covered.
  image->setProperty("imageUrl", "/user_uploads/2/4e/k3J8sdQ1/floor-plan.png");
  // 960 * 250 / 640 = 375. Both pictures are 250 high, so only the width tells that the second has
  // replaced the first.
  EXPECT_TRUE(QTest::qWaitFor([&] { return image->implicitWidth() == 375; }, 10000)) << image->implicitWidth();
  EXPECT_FALSE(image->property("failed").toBool());
}

// HEIC bytes as a reader sees a phone's photo: the file type box, then the image's
// size property, then data no picture reader here understands.
QByteArray heicBytes(int width, int height) {
  // A box is a 32-bit big-endian size, a four-letter type and the body. The size counts its own
  // eight header bytes: a body of 12 bytes gives 20, written 00 00 00 14.
  auto box = [](const QByteArray& type, const QByteArray& body) {
    const quint32 size = quint32(8 + body.size());
    QByteArray out;
    for (int shift = 24; shift >= 0; shift -= 8) out.append(char((size >> shift) & 0xff));
    return out + type + body;
  };
  // A 32-bit number with its highest byte first, the byte order this format uses throughout.
  auto word = [](quint32 v) {
    QByteArray out;
    for (int shift = 24; shift >= 0; shift -= 8) out.append(char((v >> shift) & 0xff));
    return out;
  };
  // The brand, a zero minor version and the compatible brands make up the first box. The zero word
  // that opens meta and ispe is their version and flags. The sizes nest: ispe is 8 + 12 = 20
  // bytes, so meta is 8 + 4 + 20 = 32.
  return box("ftyp", QByteArray("heic") + word(0) + "mif1heic") +
         box("meta", word(0) + box("ispe", word(0) + word(quint32(width)) + word(quint32(height)))) +
         box("mdat", QByteArray(4000, '\x5a'));
}

// A phone's HEIC photo: from a version 9 server the thumbnail is drawn (never the
// original) and the viewer offers the original's download; from an older server,
// which links the original alone, a file tile with the name and size stands in.
TEST_F(DemoMessagesViewTest, AHeicPhotoDrawsItsThumbnailOrAFileTile) {
  const auto me = server().user();
  const QByteArray photo = heicBytes(4032, 3024);
  MultipartBody upload;
  upload.files.append(MultipartFile{"file", "IMG_0001.heic", "image/heic", photo, {}});
  // The upload goes through the client SetUp registered, so the server sees it as coming from the
  // demo user.
  auto posting = Container::instance().get<HttpClient>()->post("/user_uploads", RequestBody::fromMultipart(upload));
  const QString href = await(std::move(posting)).json.toObject().value("url").toString();
  ASSERT_TRUE(href.startsWith("/user_uploads/"));
  const auto sent = server().call("POST", "/api/v1/messages",
                                  {{"type", "stream"}, {"to", 1}, {"topic", "photos"}, {"content", "[IMG_0001.heic](" + href + ")"}},
                                  me.authorization());
  const qint64 id = sent.json()["id"].toInteger();
  // The reply to sending is used only for the id; the HTML the server made of the link has to be
  // fetched separately.
  const auto fetched = server().call("GET", QStringLiteral("/api/v1/messages/%1").arg(id), {}, me.authorization());
  const QString rendered = fetched.json()["message"].toObject()["content"].toString();
  // If the server had made no thumbnail, the first case below would not be testing one, so this is
  // a precondition.
  ASSERT_TRUE(rendered.contains("/user_uploads/thumbnail/")) << rendered.toStdString();
  // Written by hand in the older form: the link and the image source are both the original, and no
  // thumbnail is named.
  const QString older = QStringLiteral(R"(<div class="message_inline_image"><a href="%1" title="IMG_0001.heic"><img src="%1"></a></div>)").arg(href);
  // The flag tile says what is expected: true when the picture cannot be decoded and a file tile
  // takes its place.
  const struct {
    const char* name;
    QString html;
    bool tile;
  } cases[] = {{"version 9", rendered, false}, {"before thumbnails", older, true}};
  QTemporaryDir dir;
  LocaleSettings locale;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Forgets the upload and the previous case, so the paths read further down belong to this
    // case's view alone.
    server().clearRequests();
    auto view = loadQml(dir, R"(import QtQuick
import Tavrel
Rectangle {
  color: Theme.scheme.background
  MessageBody {
    x: 10; y: 10
    maxWidth: Math.min(600, parent.width - 20)
    senderFullName: "Cordelia Lear"
    content: html
    messageId: 1
    backgroundColor: parent.color
  }
})",
                        {640, 520});
    view->context()->setContextProperty("html", c.html);
    TranslationProvider provider(locale);
    provider.install(view->context());
    ASSERT_TRUE(view->load()) << view->errors().toStdString();
    QQuickItem* picture = nullptr;
    // Returns the first item with this name, depth first, or null. It serves the picture, the tile
    // and the size label alike.
    std::function<QQuickItem*(QQuickItem*, const QString&)> find = [&](QQuickItem* item, const QString& name) -> QQuickItem* {
      for (QQuickItem* child : item->childItems()) {
        if (child->objectName() == name) return child;
        if (QQuickItem* found = find(child, name)) return found;
      }
      return nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] {
      // Looked up afresh on every poll, because the item may not exist yet when polling begins;
      // the null check has to come before the property is read.
      picture = find(view->root(), "authorizedImage");
      return picture && !picture->property("loading").toBool();
    }, 10000));
    EXPECT_FALSE(picture->property("failed").toBool());
    // Unreadable is a state apart from failed: in the tile case the bytes did arrive, but they are
    // no picture that can be decoded.
    EXPECT_EQ(picture->property("unreadable").toBool(), c.tile);
    QStringList asked;
    for (const QJsonValue& request : server().requests()) asked << request["path"].toString();
    if (c.tile) {
      // The tile gets a wait of its own, since it may appear a moment after the picture has
      // stopped loading.
      ASSERT_TRUE(QTest::qWaitFor([&] { return find(view->root(), "messageFileTile") != nullptr; }, 10000));
      QQuickItem* size = find(view->root(), "messageFileSize");
      ASSERT_NE(size, nullptr);
      EXPECT_TRUE(size->isVisible());
      EXPECT_FALSE(size->property("text").toString().isEmpty());
    } else {
      // The original must not be requested at all, not merely left undrawn; the server's own
      // record of requests shows that.
      EXPECT_FALSE(asked.contains(href)) << asked.join(", ").toStdString();
      EXPECT_TRUE(std::any_of(asked.cbegin(), asked.cend(), [](const QString& p) { return p.startsWith("/user_uploads/thumbnail/"); }))
          << asked.join(", ").toStdString();
      // The drawn thumbnail keeps the photo's proportions.
      EXPECT_NEAR(picture->implicitWidth() / picture->implicitHeight(), 4032.0 / 3024.0, 0.02);
    }
    // The case's position in the array names the shots heic_0 and heic_1. This works only because
    // the loop takes each case by reference, so its address lies within the array.
    testing_support::saveShots(view->window(), locale, QString("heic_%1").arg(&c - cases), {{640, "wide"}, {420, "narrow"}}, 520);
  }

  // The viewer cannot read the original: it offers the download.
  auto page = loadQml(dir, R"(import QtQuick
import Tavrel
ImageFullScreen { imageUrl: original; fileName: "IMG_0001.heic"; downloadHref: href })",
                      {800, 600});
  // The viewer loads from the full address, while the download is given the server's path as it
  // stands.
  page->context()->setContextProperty("original", server().baseUrl() + href);
  page->context()->setContextProperty("href", href);
  TranslationProvider provider(locale);
  provider.install(page->context());
  ASSERT_TRUE(page->load()) << page->errors().toStdString();
  // A search like the one in the loop above, but for the download offer, which has to wait until
  // the viewer has tried the original.
  std::function<QQuickItem*(QQuickItem*)> offer = [&](QQuickItem* item) -> QQuickItem* {
    for (QQuickItem* child : item->childItems()) {
      if (child->objectName() == "imageDownloadOffer") return child;
      if (QQuickItem* found = offer(child)) return found;
    }
    return nullptr;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return offer(page->root()) != nullptr; }, 10000));
  EXPECT_TRUE(page->window()->grabWindow().save(testing_support::shotsDir() + "/heic_viewer.png"));
}

// A mentioned user's popup whose user cannot be loaded keeps the placeholder and
// still offers "Open chat".
TEST(UserPopupProfileViewTest, ShowsThePlaceholderWhenTheUserCannotBeLoaded) {
  // No server fixture is used here, so this test sets up nothing that could answer for user 42.
  QTemporaryDir dir;
  auto view = loadQml(dir, R"(import QtQuick
import Tavrel
Rectangle {
  color: Theme.scheme.surface
  UserPopupProfile { x: 8; y: 8; width: 184; dataUserId: 42 }
})",
                      {200, 200});
  ASSERT_TRUE(view->load()) << view->errors().toStdString();
  auto* popup = view->find<QQuickItem>("userPopupProfile");
  ASSERT_NE(popup, nullptr);
  QObject* profile = popup->property("profile").value<QObject*>();
  ASSERT_NE(profile, nullptr);
  // Waits only for the attempt to end, whatever its outcome; the checks after it look at what is
  // left on screen.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !profile->property("loading").toBool(); }, 10000));
  EXPECT_EQ(profile->property("dataUserId").toInt(), 42);
  auto* openChat = view->find<QQuickItem>("popupOpenChat");
  ASSERT_NE(openChat, nullptr);
  // A height above zero shows that the entry takes up room in the popup, which merely finding it
  // would not.
  EXPECT_GT(openChat->height(), 0);
  EXPECT_TRUE(view->window()->grabWindow().save(testing_support::shotsDir() + "/user_popup_profile.png"));
}

}  // namespace

// Draws the sender line with long and short names and topics and measures the result. The topic
// must end inside the bubble, and the name must keep its natural width or at least half the line,
// whichever is smaller.
TEST(MessageBodyViewTest, TheSenderLineSharesItsRoomWithTheTopic) {
  struct Case {
    const char* name;
    const char* topic;
    int width;
  };
  QTemporaryDir dir;
  LocaleSettings locale;
  // In turn: both long, a long name with a short topic, a short name, and a line wide enough for
  // both.
  for (const Case& c : std::initializer_list<Case>{{"Othello Moreau", "code review: event queue and reconnects", 260},
                                                   {"Desdemona Ivanova-Montague of Venice", "lunch", 260},
                                                   {"Ann", "release", 260},
                                                   {"Othello Moreau", "code review", 600}}) {
    SCOPED_TRACE(c.name);
    // The first arg fills %1 with the width. The second fills %2 and %3 in one pass, so a percent
    // sign in a name could not be mistaken for a placeholder.
    auto view = loadQml(dir, QStringLiteral(R"(import QtQuick
import Tavrel
Item {
  MessageBody {
    objectName: "body"
    maxWidth: %1
    showSenderName: true
    showTopic: true
    senderFullName: "%2"
    subject: "%3"
    content: "<p>hi</p>"
    messageId: 1
  }
})").arg(c.width).arg(c.name, c.topic).toUtf8(), {800, 200});
    ASSERT_TRUE(view->load()) << view->errors().toStdString();
    auto* body = view->find<QQuickItem>("body");
    auto* name = view->find<QQuickItem>("senderName");
    auto* chip = view->find<QQuickItem>("topicChip");
    ASSERT_TRUE(body && name && chip);
    // The width the full name asks for, whatever width the layout has given it.
    const qreal nameNatural = name->implicitWidth();
    // Measured from the chip's children and not its own width, so contents that stick out count
    // too. Mapping into the body makes the figure comparable with maxWidth.
    const qreal chipRight = chip->mapToItem(body, QPointF(chip->childrenRect().right(), 0)).x();
    EXPECT_LE(chipRight, c.width + 0.5) << "the line runs past the bubble";
    // At 260 half the line is 130, so a longer name must keep at least 129.5, while a name
    // narrower than that must keep all of its width. The half pixel allows for rounding.
    EXPECT_GE(name->width(), std::min(nameNatural, c.width * 0.5) - 0.5) << "the name gave way to the topic";
    if (c.width == 600) {
      EXPECT_DOUBLE_EQ(name->width(), nameNatural);
      // Reads the chip's last child as the topic text. An item without this property would also
      // read as false, so the check depends on the text staying last.
      EXPECT_FALSE(chip->childItems().last()->property("truncated").toBool());
    }
  }
}
