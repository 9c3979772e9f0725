// Link cards: reading a page's Open Graph tags, and fetching pages from the
// development server without credentials, with the browser's User-Agent, a size
// limit and a 12-hour memory.

#include "core/widgets/message/links/link_preview_fetcher.h"

#include "core/config/app_constants.h"

#include "support/await.h"
#include "support/devserver.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>

using namespace link_preview;
using testing_support::await;

namespace {

TEST(LinkPreviewTest, ReadsOpenGraphTags) {
  const QUrl page("https://site.example/a/page.html");
  struct Case {
    const char* name;
    QByteArray html;
    Metadata expected;
  };
  const QList<Case> cases = {
      {"every tag, relative picture",
       R"(<html><head><meta property="og:title" content=" Title "><meta property="og:description" content="Text">
          <meta property="og:image" content="/img/p.png"><meta property="og:site_name" content="Site">
          <meta property="og:url" content="https://site.example/a"></head><body></body></html>)",
       {"Title", "Text", "https://site.example/img/p.png", "Site", "https://site.example/a"}},
      {"title and description tags as fall-backs",
       R"(<title> Plain
          page </title><meta name="description" content="About">)",
       {"Plain page", "About", "", "", ""}},
      {"og tags win over the fall-backs, first of each wins",
       R"(<title>T</title><meta property="og:title" content="OG"><meta property="og:title" content="Second">)",
       {"OG", "", "", "", ""}},
      {"a picture that is not http(s) is dropped; body tags are ignored",
       R"x(<meta property="og:image" content="javascript:alert(1)"><body><meta property="og:title" content="x"></body>)x",
       {"", "", "", "", ""}},
      {"nothing", "<p>hello</p>", {}},
  };
  for (const Case& c : cases) {
    const Metadata got = parseMetadata(c.html, page);
    EXPECT_EQ(got.title, c.expected.title) << c.name;
    EXPECT_EQ(got.description, c.expected.description) << c.name;
    EXPECT_EQ(got.image, c.expected.image) << c.name;
    EXPECT_EQ(got.siteName, c.expected.siteName) << c.name;
    EXPECT_EQ(got.url, c.expected.url) << c.name;
  }
}

// Pages any linked site can serve, each read within twice the time of a plain page
// of the same size in the same run; the metadata before the hostile part is kept.
TEST(LinkPreviewTest, HostilePagesReadAsFastAsPlainOnes) {
  const QByteArray start = R"(<!doctype html><html><head><meta property="og:title" content="Kept">)";
  const qsizetype size = 120 * 1024;
  auto filled = [&](const QByteArray& unit) { return start + unit.repeated(size / unit.size()); };
  // Distinct attributes "a0=x a1=x …" of about `bytes`.
  auto attributes = [](qsizetype bytes) {
    QByteArray out;
    for (int i = 0; out.size() < bytes; ++i) out += "a" + QByteArray::number(i) + "=x ";
    return out;
  };
  const struct {
    const char* name;
    QByteArray html;
  } cases[] = {
      {"20000 unclosed divs", filled("<div>x")},
      {"20000 unclosed formatting tags", filled("<b><i>")},
      {"nested tables", filled("<table><tr><td>")},
      {"nested noscript in the head", filled("<noscript>")},
      {"nested templates in the head", filled("<template>")},
      {"one tag of 20000 attributes",
       start + "<meta " + [] {
         QByteArray attributes;
         for (int i = 0; attributes.size() < 110 * 1024; ++i) attributes += "a" + QByteArray::number(i) + "=x ";
         return attributes;
       }() + ">"},
      {"html tags adding up attributes", filled("<html " + attributes(7000) + ">")},
      {"meta tags of 500 attributes", filled("<meta " + attributes(4000) + ">")},
      {"self-closing noscript", filled("<noscript/>")},
      {"stray end tags", filled("<noscript></x>")},
      {"an unclosed comment", start + "<!--" + QByteArray(size, 'x')},
      {"an unclosed script of tags", start + "<script>" + QByteArray("<div>").repeated(size / 5)},
      {"a stray angle bracket", filled("a < b ")},
      {"self-closing tags past a breakout from SVG", start + "<svg><p></p>" + QByteArray("<x/>").repeated(size / 4)},
      {"self-closing tags in an HTML annotation",
       start + R"(<math><annotation-xml encoding="text/html">)" + QByteArray("<x/>").repeated(size / 4)},
  };
  // A plain page of the same size: a head of ordinary tags.
  const QByteArray plain = filled(R"(<meta name="k" content="v">)");
  const QUrl url("https://site.example/");
  // Each run times the plain page right before the hostile one, so a busy
  // machine slows both alike; the best of five of each is compared.
  auto bestOfBoth = [&](const QByteArray& html) {
    qint64 bestPlain = std::numeric_limits<qint64>::max();
    qint64 best = std::numeric_limits<qint64>::max();
    for (int run = 0; run < 5; ++run) {
      QElapsedTimer clock;
      clock.start();
      (void)parseMetadata(plain, url);
      bestPlain = std::min(bestPlain, clock.nsecsElapsed());
      clock.restart();
      (void)parseMetadata(html, url);
      best = std::min(best, clock.nsecsElapsed());
    }
    return std::pair{bestPlain, best};
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseMetadata(c.html, url).title, "Kept");
    // 2 ms of slack for a clock that reads microseconds.
    const auto [plainTime, time] = bestOfBoth(c.html);
    EXPECT_LE(time, 2 * plainTime + 2'000'000) << "plain: " << plainTime << " ns";
  }
}

// A page is read even while every worker that decodes pictures is busy.
TEST(LinkPreviewTest, PagesAreReadBesideBusyPictureWorkers) {
  QThreadPool* pictures = QThreadPool::globalInstance();
  QSemaphore release;
  QSemaphore started;
  const int workers = pictures->maxThreadCount();
  for (int i = 0; i < workers; ++i) {
    pictures->start([&] {
      started.release();
      release.acquire();
    });
  }
  started.acquire(workers);
  const QByteArray page = R"(<head><meta property="og:title" content="Read"></head>)";
  std::optional<Metadata> read;
  try {
    read = await(readMetadata(page, QUrl("https://site.example/")), std::chrono::seconds(5));
  } catch (const std::exception&) {
  }
  release.release(workers);
  pictures->waitForDone();
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->title, "Read");
}

// Pages served on loopback are reached only with the explicit test allowance.
struct LocalAddressesAllowed {
  LocalAddressesAllowed() { setLocalAddressesAllowedForTests(true); }
  ~LocalAddressesAllowed() { setLocalAddressesAllowedForTests(false); }
};

class LinkPreviewServerTest : public testing_support::DevServerTest {
  LocalAddressesAllowed allowed_;
};

TEST_F(LinkPreviewServerTest, FetchesWithoutCredentialsAndRemembersTwelveHours) {
  Fetcher fetcher;
  QDateTime now = QDateTime::currentDateTimeUtc();
  fetcher.setClock([&] { return now; });
  const QString link = server().baseUrl() + "/devserver/pages/style-guide";
  server().clearRequests();
  const auto metadata = await(fetcher.fetch(link));
  ASSERT_TRUE(metadata.has_value());
  EXPECT_EQ(metadata->title, "style-guide");
  EXPECT_EQ(metadata->siteName, "Tavrel demo");
  EXPECT_EQ(metadata->image, server().baseUrl() + "/devserver/pages/style-guide.png");
  ASSERT_EQ(fetcher.requestsMade(), 1);

  // Within 12 hours from memory; after them, asked again.
  now = now.addSecs(43199);
  EXPECT_EQ(await(fetcher.fetch(link))->title, "style-guide");
  EXPECT_EQ(fetcher.requestsMade(), 1);
  now = now.addSecs(2);
  EXPECT_TRUE(await(fetcher.fetch(link)).has_value());
  EXPECT_EQ(fetcher.requestsMade(), 2);

  // A page that is not there, and one that is not http(s), give nothing.
  EXPECT_FALSE(await(fetcher.fetch(server().baseUrl() + "/devserver/pages/missing.txt")).has_value());
  EXPECT_FALSE(await(fetcher.fetch("file:///etc/hostname")).has_value());
}

// A page past the size limit ends the request: no card.
TEST_F(LinkPreviewServerTest, RefusesPagesPastTheSizeLimit) {
  QTcpServer big;
  ASSERT_TRUE(big.listen(QHostAddress::LocalHost, 0));
  QObject::connect(&big, &QTcpServer::newConnection, [&] {
    QTcpSocket* socket = big.nextPendingConnection();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
      socket->readAll();
      const QByteArray head = R"(<html><head><meta property="og:title" content="Big"></head><body>)";
      const QByteArray body = head + QByteArray(kMaxPageBytes + 1024, 'x');
      socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
                    "\r\nConnection: close\r\n\r\n" + body);
      socket->disconnectFromHost();
    });
  });
  Fetcher fetcher;
  EXPECT_FALSE(await(fetcher.fetch(QString("http://127.0.0.1:%1/big").arg(big.serverPort()))).has_value());
}

// A page far past the size limit is not taken whole before the limit ends the
// request: what the server gets to send stays near the limit, whatever it would send.
TEST_F(LinkPreviewServerTest, ReadsAPageThroughABoundedBuffer) {
  constexpr qint64 kPage = 50 * 1024 * 1024;
  QTcpServer big;
  ASSERT_TRUE(big.listen(QHostAddress::LocalHost, 0));
  qint64 written = 0;
  bool closed = false;
  QObject::connect(&big, &QTcpServer::newConnection, [&] {
    QTcpSocket* socket = big.nextPendingConnection();
    auto feed = [&written, socket] {
      const QByteArray chunk(256 * 1024, 'x');
      while (written < kPage && socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 1024 * 1024) {
        written += socket->write(chunk);
      }
    };
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, feed] {
      if (!socket->readAll().contains("\r\n\r\n")) return;
      socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(kPage) +
                    "\r\nConnection: close\r\n\r\n");
      feed();
    });
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, feed);
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [&closed] { closed = true; });
  });
  Fetcher fetcher;
  EXPECT_FALSE(await(fetcher.fetch(QString("http://127.0.0.1:%1/big").arg(big.serverPort()))).has_value());
  EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 10000));
  // The limit, the reader's buffer and what the system's sockets hold between.
  EXPECT_LT(written, 16 * 1024 * 1024) << written;
}

// What a page's server sees: the browser's User-Agent and no credentials.
TEST(LinkPreviewTest, SendsTheUserAgentAndNoCredentials) {
  LocalAddressesAllowed allowed;
  QTcpServer page;
  ASSERT_TRUE(page.listen(QHostAddress::LocalHost, 0));
  QString head;
  QObject::connect(&page, &QTcpServer::newConnection, [&] {
    QTcpSocket* socket = page.nextPendingConnection();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
      head += QString::fromLatin1(socket->readAll());
      if (!head.contains("\r\n\r\n")) return;
      const QByteArray body = R"(<meta property="og:title" content="Hi">)";
      socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
                    "\r\nConnection: close\r\n\r\n" + body);
      socket->disconnectFromHost();
    });
  });
  Fetcher fetcher;
  const auto metadata = await(fetcher.fetch(QString("http://127.0.0.1:%1/p").arg(page.serverPort())));
  ASSERT_TRUE(metadata.has_value());
  EXPECT_EQ(metadata->title, "Hi");
  EXPECT_TRUE(head.contains("User-Agent: " + QString::fromLatin1(kUserAgent) + "\r\n", Qt::CaseInsensitive))
      << head.toStdString();
  EXPECT_FALSE(head.contains("authorization", Qt::CaseInsensitive));
  EXPECT_FALSE(head.contains("cookie", Qt::CaseInsensitive));
}

TEST(LinkPreviewTest, OnlyWebAddresses) {
  LocalAddressesAllowed allowed;
  EXPECT_TRUE(mayFetch(QUrl("http://127.0.0.1:8080/x")));
  EXPECT_TRUE(mayFetch(QUrl("https://localhost/x")));
  EXPECT_FALSE(mayFetch(QUrl("file:///etc/passwd")));
  EXPECT_FALSE(mayFetch(QUrl("ftp://127.0.0.1/x")));
  EXPECT_FALSE(mayFetch(QUrl("http:///nohost")));
}

TEST(LinkPreviewTest, RefusesLocalAndPrivateAddresses) {
  const struct {
    const char* address;
    bool isPublic;
  } cases[] = {
      {"127.0.0.1", false},        {"127.8.9.10", false},     {"10.1.2.3", false},         {"172.16.0.1", false},
      {"172.31.255.255", false},   {"192.168.1.1", false},    {"169.254.169.254", false},  {"100.64.0.1", false},
      {"0.0.0.0", false},          {"224.0.0.1", false},      {"255.255.255.255", false},  {"::", false},
      {"::1", false},              {"fe80::1", false},        {"fc00::1", false},          {"fd12:3456::1", false},
      {"::ffff:127.0.0.1", false}, {"::ffff:10.0.0.1", false}, {"ff02::1", false},
      {"::127.0.0.1", false},      {"::10.0.0.1", false},     {"::169.254.169.254", false}, {"::8.8.8.8", true},
      {"93.184.216.34", true},     {"8.8.8.8", true},         {"172.32.0.1", true},        {"100.128.0.1", true},
      {"2606:4700::1111", true},   {"::ffff:8.8.8.8", true},
      // IPv4 addresses carried in IPv6 ones: 6to4, Teredo (server, then the client
      // inverted), NAT64 (the well-known prefix and the local-use one) and IPv4-translated.
      {"2002:7f00:1::", false},    {"2002:a9fe:a9fe::1", false}, {"2002:c0a8:101::", false}, {"2002:808:808::1", true},
      {"2001:0:808:808::80ff:fffe", false}, {"2001:0:a00:1::f7f7:f7f7", false}, {"2001:0:808:808::f7f7:f7f7", true},
      {"2001:4860:4860::8888", true}, {"64:ff9b::7f00:1", false}, {"64:ff9b::10.0.0.1", false},
      {"64:ff9b::8.8.8.8", true},  {"64:ff9b:1::7f00:1", false}, {"64:ff9b:1:abcd::a9fe:a9fe", false},
      {"64:ff9b:1::8.8.8.8", true}, {"::ffff:0:7f00:1", false}, {"::ffff:0:8.8.8.8", true},
  };
  for (const auto& c : cases) EXPECT_EQ(isPublicAddress(QHostAddress(QString::fromLatin1(c.address))), c.isPublic) << c.address;

  // Names and literals of loopback are refused; the organization's own origin (scheme,
  // host and port) is not.
  for (const char* link : {"http://127.0.0.1:8080/x", "https://localhost/x", "http://[::1]/x", "http://2130706433/x",
                           "http://[::127.0.0.1]/x", "http://[::ffff:7f00:1]/x"}) {
    EXPECT_FALSE(await(mayReach(QUrl(QString::fromLatin1(link))))) << link;
  }
  AppConstants::baseUrl = "http://127.0.0.1:8080";
  EXPECT_TRUE(await(mayReach(QUrl("http://127.0.0.1:8080/x"))));
  for (const char* link : {"http://127.0.0.1:9/x", "https://127.0.0.1:8080/x", "http://localhost:8080/x",
                           "http://[::127.0.0.1]:8080/x"}) {
    EXPECT_FALSE(await(mayReach(QUrl(QString::fromLatin1(link))))) << link;
  }
  AppConstants::baseUrl.clear();
}

// A page on the organization's host that redirects to another local address: the
// redirect is not followed. The icon comes from the link's own site.
TEST(LinkPreviewTest, NoRedirectToLocalAddressesAndOwnSiteIcon) {
  QTcpServer inside;
  ASSERT_TRUE(inside.listen(QHostAddress::LocalHost, 0));
  int reached = 0;
  QObject::connect(&inside, &QTcpServer::newConnection, [&] { ++reached; inside.nextPendingConnection()->close(); });
  QTcpServer page;
  ASSERT_TRUE(page.listen(QHostAddress::LocalHost, 0));
  QObject::connect(&page, &QTcpServer::newConnection, [&] {
    QTcpSocket* socket = page.nextPendingConnection();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
      socket->readAll();
      socket->write("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + QByteArray::number(inside.serverPort()) +
                    "/admin\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      socket->disconnectFromHost();
    });
  });
  AppConstants::baseUrl = QString("http://localhost:%1").arg(page.serverPort());
  Fetcher fetcher;
  EXPECT_FALSE(await(fetcher.fetch(QString("http://localhost:%1/p").arg(page.serverPort()))).has_value());
  EXPECT_EQ(fetcher.requestsMade(), 1);
  ASSERT_TRUE(testing_support::drainEvents());
  EXPECT_EQ(reached, 0);

  LinkPreview card;
  card.setLink(QString("http://localhost:%1/a/b?c=1").arg(page.serverPort()));
  EXPECT_EQ(card.favicon(), QString("http://localhost:%1/favicon.ico").arg(page.serverPort()));
  card.setLink("http://127.0.0.1:9/a");
  EXPECT_EQ(card.favicon(), "");
  AppConstants::baseUrl.clear();
}

}  // namespace
