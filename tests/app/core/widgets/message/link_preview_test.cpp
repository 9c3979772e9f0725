// Link cards: reading a page's Open Graph tags, and fetching pages from the
// development server without credentials, with the browser's User-Agent, a size
// limit and a 12-hour memory.

#include "core/widgets/message/link_preview_fetcher.h"

#include "support/await.h"
#include "support/devserver.h"

#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace link_preview;
using testing_support::await;

namespace {

// Tests link previews at three levels: parseMetadata on literal HTML, mayFetch on bare addresses,
// and Fetcher on real HTTP requests. The requests go to the development server or to small servers
// that a test opens on loopback and answers from signal handlers while await waits for the result.
// A fetch yields an optional Metadata, and the tests read an empty one as no card. Each test
// creates its own Fetcher, so remembered pages and request counts do not carry over.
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

// A separate suite name is needed because GoogleTest does not allow TEST and TEST_F to share one,
// and LinkPreviewTest is already used with TEST.
class LinkPreviewServerTest : public testing_support::DevServerTest {};

TEST_F(LinkPreviewServerTest, FetchesWithoutCredentialsAndRemembersTwelveHours) {
  Fetcher fetcher;
  QDateTime now = QDateTime::currentDateTimeUtc();
  // The clock reads the local variable by reference, so changing now moves the fetcher's time
  // without any waiting.
  fetcher.setClock([&] { return now; });
  const QString link = server().baseUrl() + "/devserver/pages/style-guide";
  server().clearRequests();
  const auto metadata = await(fetcher.fetch(link));
  ASSERT_TRUE(metadata.has_value());
  EXPECT_EQ(metadata->title, "style-guide");
  EXPECT_EQ(metadata->siteName, "Tavrel demo");
  EXPECT_EQ(metadata->image, server().baseUrl() + "/devserver/pages/style-guide.png");
  // This count is the baseline for the memory checks below: it must stay at 1 while the page is
  // remembered and reach 2 once it is asked for again.
  ASSERT_EQ(fetcher.requestsMade(), 1);

  // Within 12 hours from memory; after them, asked again.
  now = now.addSecs(43199);
  // Twelve hours are 43200 seconds, so at 43199 the remembered page still answers.
  EXPECT_EQ(await(fetcher.fetch(link))->title, "style-guide");
  EXPECT_EQ(fetcher.requestsMade(), 1);
  // The total is now 43201 seconds, just past the twelve hours, which forces a second request.
  now = now.addSecs(2);
  EXPECT_TRUE(await(fetcher.fetch(link)).has_value());
  EXPECT_EQ(fetcher.requestsMade(), 2);

  // A page that is not there, and one that is not http(s), give nothing.
  EXPECT_FALSE(await(fetcher.fetch(server().baseUrl() + "/devserver/pages/missing.txt")).has_value());
  EXPECT_FALSE(await(fetcher.fetch("file:///etc/hostname")).has_value());
}

// A page past the size limit ends the request: no card.
TEST_F(LinkPreviewServerTest, RefusesPagesPastTheSizeLimit) {
  // Port 0 lets the system pick a free port, which is read back through serverPort when the link
  // is built.
  QTcpServer big;
  ASSERT_TRUE(big.listen(QHostAddress::LocalHost, 0));
  QObject::connect(&big, &QTcpServer::newConnection, [&] {
    QTcpSocket* socket = big.nextPendingConnection();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
      socket->readAll();
      // The title comes before the padding, so an empty result cannot be explained by a page
      // without metadata.
      const QByteArray head = R"(<html><head><meta property="og:title" content="Big"></head><body>)";
      // The padding alone exceeds kMaxPageBytes by 1024 bytes, so the page is over the limit
      // whatever the length of the head.
      const QByteArray body = head + QByteArray(kMaxPageBytes + 1024, 'x');
      socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
                    "\r\nConnection: close\r\n\r\n" + body);
      // Closes only after the pending bytes are written, so the reply is not cut short by this
      // side.
      socket->disconnectFromHost();
    });
  });
  Fetcher fetcher;
  EXPECT_FALSE(await(fetcher.fetch(QString("http://127.0.0.1:%1/big").arg(big.serverPort()))).has_value());
}

// What a page's server sees: the browser's User-Agent and no credentials.
TEST(LinkPreviewTest, SendsTheUserAgentAndNoCredentials) {
  QTcpServer page;
  ASSERT_TRUE(page.listen(QHostAddress::LocalHost, 0));
  // Collects the request across readyRead signals, since TCP may deliver it in pieces.
  QString head;
  QObject::connect(&page, &QTcpServer::newConnection, [&] {
    QTcpSocket* socket = page.nextPendingConnection();
    // The socket pointer is captured by value because it is local to the outer handler, which has
    // returned by the time data arrives.
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
      head += QString::fromLatin1(socket->readAll());
      // A blank line ends the request headers; replying earlier could leave the checks below with
      // only part of them.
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
  // Header names ignore case, hence the loose comparison. The trailing line break makes the value
  // end there, so extra text after kUserAgent would fail.
  EXPECT_TRUE(head.contains("User-Agent: " + QString::fromLatin1(kUserAgent) + "\r\n", Qt::CaseInsensitive))
      << head.toStdString();
  // Searching the whole request for the bare word also rules out variants such as
  // Proxy-Authorization.
  EXPECT_FALSE(head.contains("authorization", Qt::CaseInsensitive));
  EXPECT_FALSE(head.contains("cookie", Qt::CaseInsensitive));
}

TEST(LinkPreviewTest, OnlyWebAddresses) {
  EXPECT_TRUE(mayFetch(QUrl("http://127.0.0.1:8080/x")));
  EXPECT_TRUE(mayFetch(QUrl("https://localhost/x")));
  EXPECT_FALSE(mayFetch(QUrl("file:///etc/passwd")));
  EXPECT_FALSE(mayFetch(QUrl("ftp://127.0.0.1/x")));
  // Three slashes leave the host empty and make "/nohost" the path, so a web scheme alone is not
  // enough.
  EXPECT_FALSE(mayFetch(QUrl("http:///nohost")));
}

}  // namespace
