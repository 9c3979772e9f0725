#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The meeting page's address: the meeting URL with the settings
// "config.disableDeepLinking=true" and "userInfo.displayName" (the JSON-quoted,
// percent-encoded name) joined with "&" to the fragment the URL already has.
QUrl meetingAddress(const QString& meetUrl, const QString& displayName);

// Whether two addresses share scheme, host and port (default ports included).
bool sameOrigin(const QUrl& a, const QUrl& b);

// What a page asks for.
enum class CallPermission { camera, microphone, cameraAndMicrophone, other };

// Camera and microphone go to the meeting origins only; nothing else is granted.
bool grantsCallPermission(const QUrl& requestingOrigin, CallPermission permission, const QList<QUrl>& meetingOrigins);

// The rules of the call web view for QML: which addresses it loads, the address
// of the meeting page, and the answer to a permission request.
class CallWebPolicy : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString meetUrl READ meetUrl WRITE setMeetUrl NOTIFY changed)
  Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY changed)
  // The organization's meeting server; by default the selected organization's.
  Q_PROPERTY(QString meetingServerUrl READ meetingServerUrl WRITE setMeetingServerUrl NOTIFY changed)
  // Whether `meetUrl` is on a meeting origin.
  Q_PROPERTY(bool allowed READ allowed NOTIFY changed)
  // What the web view loads: empty unless allowed.
  Q_PROPERTY(QUrl address READ address NOTIFY changed)
  // The signed-in user's full name at creation; empty without a user.
  Q_PROPERTY(QString profileName READ profileName CONSTANT)

 public:
  explicit CallWebPolicy(QObject* parent = nullptr);

  QString meetUrl() const { return meetUrl_; }
  void setMeetUrl(const QString& url);
  QString displayName() const { return displayName_; }
  void setDisplayName(const QString& name);
  QString meetingServerUrl() const { return meetingServerUrl_; }
  void setMeetingServerUrl(const QString& url);

  // The origins that may hold a meeting: the meeting server's and the meeting links'.
  QString profileName() const { return profileName_; }

  QList<QUrl> meetingOrigins() const;
  bool allowed() const;
  QUrl address() const;

  // Whether the web view may show this address (main frame).
  Q_INVOKABLE bool isMeetingAddress(const QUrl& url) const;
  // "camera", "microphone", "cameraAndMicrophone" or anything else for a request of another kind.
  Q_INVOKABLE bool grants(const QUrl& requestingOrigin, const QString& permission) const;

  // Where new policies take their defaults: the selected organization's meeting
  // server and the signed-in user's full name (empty when unknown). Tests may
  // replace them; empty functions restore the application's.
  struct Sources {
    std::function<QString()> meetingServerUrl;
    std::function<QString()> fullName;
  };
  static void setSources(Sources sources);
  static QString selectedMeetingServerUrl();
  static QString ownFullName();

 Q_SIGNALS:
  void changed();

 private:
  QString meetUrl_;
  QString displayName_;
  QString meetingServerUrl_;
  QString profileName_;
};
