#pragma once

// Videos of messages on libmpv: what the player is given (an address that needs no
// credentials), a player object the views drive, and the item that draws its picture.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickFramebufferObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class HttpClient;
class MediaPlayer;

namespace authorized_media {

struct HeaderField {
  QString name;
  QString value;
  bool operator==(const HeaderField&) const = default;
};

// Authorization (with Accept), X-CSRFToken (with Referer) and Cookie, in that order,
// from what is stored; Cookie always holds "django_language=ru".
QList<HeaderField> buildAuthorizedHeaders(const std::optional<QString>& token, const std::optional<QString>& sessionId,
                                          const std::optional<QString>& csrfToken, const QString& baseUrl);

// What a player opens.
struct MediaRequest {
  QUrl url;
  QList<HeaderField> headers;
};

// What the player opens for a video link: the address itself for anything but the
// organization's uploads, when link_preview::mayReach allows it (else "Address not
// allowed" is thrown); for an upload, a signed address that needs no credentials,
// asked for through `client` (which sends credentials only to the organization's
// origin). Redirects are followed here, each hop checked the same way, and the
// player is given where they end; it follows none itself. The player is never given
// credentials. Throws "Invalid media URL" for an unusable address.
QCoro::Task<MediaRequest> prepareMedia(QString fileUrl, QString baseUrl, std::shared_ptr<HttpClient> client);

}  // namespace authorized_media

// One libmpv player as the views see it: opens media with header lines, plays,
// reports the picture's size, position and failures.
class VideoPlayer : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Given by AuthorizedVideo")
  Q_PROPERTY(int videoWidth READ videoWidth NOTIFY videoSizeChanged)
  Q_PROPERTY(int videoHeight READ videoHeight NOTIFY videoSizeChanged)
  Q_PROPERTY(double position READ position NOTIFY positionChanged)
  Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
  Q_PROPERTY(bool paused READ paused NOTIFY pausedChanged)
  Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)

 public:
  explicit VideoPlayer(std::shared_ptr<MediaPlayer> player, QObject* parent = nullptr);
  ~VideoPlayer() override;

  MediaPlayer* engine() const { return player_.get(); }
  std::shared_ptr<MediaPlayer> sharedEngine() const { return player_; }
  int videoWidth() const { return videoWidth_; }
  int videoHeight() const { return videoHeight_; }
  double position() const { return position_; }
  double duration() const { return duration_; }
  bool paused() const { return paused_; }
  double volume() const;

  // Throws when the engine refuses.
  void open(const authorized_media::MediaRequest& request, bool play);
  void setVolume(double volume);
  void setAudioDevice(const QString& device);
  void seek(double seconds);
  Q_INVOKABLE void play();
  Q_INVOKABLE void pause();
  Q_INVOKABLE void togglePause() { paused_ ? play() : pause(); }
  Q_INVOKABLE void seekTo(double seconds) { seek(seconds); }
  Q_INVOKABLE void stop();
  // The header lines the engine holds now.
  QStringList headerFields() const;

 Q_SIGNALS:
  void videoSizeChanged();
  void positionChanged();
  void durationChanged();
  void pausedChanged();
  void volumeChanged();
  // The engine could not open or play the media; `refused` when it is no container
  // the engine may read (a playlist or a stream index among them).
  void failed(const QString& reason, bool refused = false);
  void fileLoaded();

 private:
  void drainEvents();

  std::shared_ptr<MediaPlayer> player_;
  int videoWidth_ = 0;
  int videoHeight_ = 0;
  double position_ = 0;
  double duration_ = 0;
  bool paused_ = true;
};

// A video link of a message: its own muted player showing the first frame (a
// preview), or the application-wide player playing with sound (full screen).
class AuthorizedVideo : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString fileUrl READ fileUrl WRITE setFileUrl NOTIFY fileUrlChanged)
  Q_PROPERTY(bool fullScreen READ fullScreen WRITE setFullScreen NOTIFY fileUrlChanged)
  // Off while the view is off screen: the player and its engine go, and come back when on again.
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
  Q_PROPERTY(QString error READ error NOTIFY stateChanged)
  // The file is no video the engine may read: offered as a file instead.
  Q_PROPERTY(bool refused READ refused NOTIFY stateChanged)
  Q_PROPERTY(VideoPlayer* player READ player NOTIFY playerChanged)
  // Width over height; 16:9 while the size is unknown or below 1.
  Q_PROPERTY(double aspectRatio READ aspectRatio NOTIFY aspectRatioChanged)

 public:
  explicit AuthorizedVideo(QObject* parent = nullptr);
  ~AuthorizedVideo() override;

  QString fileUrl() const { return fileUrl_; }
  void setFileUrl(const QString& fileUrl);
  bool fullScreen() const { return fullScreen_; }
  void setFullScreen(bool fullScreen);
  bool active() const { return active_; }
  void setActive(bool active);
  bool loading() const { return loading_; }
  QString error() const { return error_; }
  bool refused() const { return refused_; }
  VideoPlayer* player() const { return player_; }
  double aspectRatio() const;

 Q_SIGNALS:
  void fileUrlChanged();
  void activeChanged();
  void stateChanged();
  void playerChanged();
  void aspectRatioChanged();

 private:
  void reopen();
  void releasePlayer();
  QCoro::Task<> openMedia(QString fileUrl, quint64 generation);
  void finish(quint64 generation, const QString& error, bool refused = false);

  QString fileUrl_;
  bool fullScreen_ = false;
  bool active_ = true;
  // The picture's shape while the player is released (0 when never known).
  double keptAspectRatio_ = 0;
  bool opened_ = false;
  bool loading_ = true;
  QString error_;
  bool refused_ = false;
  QPointer<VideoPlayer> player_;
  quint64 generation_ = 0;
};

// Draws a player's picture through the engine's OpenGL render interface.
class VideoView : public QQuickFramebufferObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(VideoPlayer* player READ player WRITE setPlayer NOTIFY playerChanged)

 public:
  explicit VideoView(QQuickItem* parent = nullptr);
  Renderer* createRenderer() const override;
  VideoPlayer* player() const { return player_; }
  void setPlayer(VideoPlayer* player);

 Q_SIGNALS:
  void playerChanged();

 private:
  QPointer<VideoPlayer> player_;
};
