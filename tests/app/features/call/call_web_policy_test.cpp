// The meeting page's address and the call web view's rules: which addresses
// load and who gets the camera and the microphone.

#include "features/call/call_web_policy.h"

#include <gtest/gtest.h>

// The settings go into the URL's fragment, with the display name last as a quoted, percent-encoded
// string. They follow "#" when the address has no settings of its own and "&" when it has. Text
// that is not a full URL gives an empty address.
TEST(CallWebPolicyTest, MeetingAddress) {
  const char* const settings = "config.disableDeepLinking=true&userInfo.displayName=";
  const struct {
    const char* name;
    QString url;
    QString displayName;
    QString expected;
  } rows[] = {
      {"plain", "https://m.test/room", "Ann Lee", QString("https://m.test/room#") + settings + "%22Ann%20Lee%22"},
      {"no user", "https://m.test/room", "", QString("https://m.test/room#") + settings + "%22%22"},
      {"own settings kept", "https://m.test/room#config.startWithVideoMuted=true", "A",
       QString("https://m.test/room#config.startWithVideoMuted=true&") + settings + "%22A%22"},
      {"bare hash", "https://m.test/room#", "A", QString("https://m.test/room#") + settings + "%22A%22"},
      {"name cannot add settings", "https://m.test/room", "x\"&config.a=1#b",
       QString("https://m.test/room#") + settings + "%22x%5C%22%26config.a%3D1%23b%22"},
      {"cyrillic", "https://m.test/room", QString::fromUtf8("Ян"),
       QString("https://m.test/room#") + settings + "%22%D0%AF%D0%BD%22"},
      {"not a URL", "room", "A", ""},
  };
  // In the row with a hostile name, the quote turns into %5C%22, "&" into %26, "=" into %3D and
  // "#" into %23. The whole name stays inside its quotes and cannot start a setting.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // FullyEncoded keeps the escapes visible. The default form would show %20 as a space and no
    // longer match.
    EXPECT_EQ(meetingAddress(row.url, row.displayName).toString(QUrl::FullyEncoded), row.expected);
  }
}

TEST(CallWebPolicyTest, OnlyTheMeetingOriginsLoadAndGetMedia) {
  CallWebPolicy policy;
  policy.setMeetingServerUrl(QStringLiteral("https://meet.example.com/"));
  // Scheme, host and port decide, not the path. Capitals in the host and an explicit :443 still
  // match, while http or port 8443 do not. The server's address inside another host's path does
  // not count either. One more meeting host loads without being configured.
  const struct {
    const char* url;
    bool loads;
  } addresses[] = {
      {"https://meet.example.com/room#x", true},   {"https://MEET.example.com:443/other", true},
      {"https://meet.korvane.ru/abc", true},       {"http://meet.example.com/room", false},
      {"https://meet.example.com:8443/room", false}, {"https://evil.example/https://meet.example.com/", false},
      {"javascript:alert(1)", false},              {"file:///etc/passwd", false},
  };
  for (const auto& row : addresses) {
    SCOPED_TRACE(row.url);
    EXPECT_EQ(policy.isMeetingAddress(QUrl(QString::fromLatin1(row.url))), row.loads);
  }

  // A foreign address leaves the policy with nothing to load: allowed() is false and address() is
  // empty. The next valid address lifts that on the same object.
  policy.setMeetUrl(QStringLiteral("https://other.example/room"));
  EXPECT_FALSE(policy.allowed());
  EXPECT_TRUE(policy.address().isEmpty());
  policy.setMeetUrl(QStringLiteral("https://meet.example.com/room#config.startWithVideoMuted=true"));
  // Set after the address and still present in it, so address() reflects the latest name.
  policy.setDisplayName(QStringLiteral("Ann"));
  EXPECT_TRUE(policy.allowed());
  EXPECT_EQ(policy.address().toString(QUrl::FullyEncoded),
            "https://meet.example.com/room#config.startWithVideoMuted=true&config.disableDeepLinking=true"
            "&userInfo.displayName=%22Ann%22");

  // Origin and permission must both fit. A meeting origin gets nothing beyond camera and
  // microphone, and a host that merely begins with the server's name is refused.
  const struct {
    const char* origin;
    const char* permission;
    bool granted;
  } requests[] = {
      {"https://meet.example.com", "camera", true},
      {"https://meet.example.com", "microphone", true},
      {"https://meet.example.com", "cameraAndMicrophone", true},
      {"https://meet.korvane.ru", "cameraAndMicrophone", true},
      {"https://meet.example.com", "other", false},
      {"https://meet.example.com", "geolocation", false},
      {"http://localhost", "microphone", false},
      {"https://frame.example.org", "camera", false},
      {"https://meet.example.com.evil.org", "camera", false},
  };
  for (const auto& row : requests) {
    // The std::string comes first because two C strings cannot be joined with +.
    SCOPED_TRACE(std::string(row.origin) + " " + row.permission);
    EXPECT_EQ(policy.grants(QUrl(QString::fromLatin1(row.origin)), QString::fromLatin1(row.permission)), row.granted);
  }

  // Without a meeting server only the meeting links' origin remains.
  policy.setMeetingServerUrl(QString());
  // The meeting address set earlier still points at this host, yet the grant is gone: it came from
  // the configured server, not from the open meeting.
  EXPECT_FALSE(policy.grants(QUrl(QStringLiteral("https://meet.example.com")), QStringLiteral("camera")));
  EXPECT_TRUE(policy.grants(QUrl(QStringLiteral("https://meet.korvane.ru")), QStringLiteral("camera")));
}
