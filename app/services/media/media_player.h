#pragma once

// The video engine (libmpv): one player for the video views, created with fixed
// options, and the controller the views draw through.

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

struct mpv_handle;

struct MediaPlayerOptions {
  QString title = QStringLiteral("Korvane Video");
  QString logLevel = QStringLiteral("error");
  qint64 bufferSize = 32 * 1024 * 1024;
  QString videoOutput = QStringLiteral("null");
  // Remote media only: "file" and "data" would let a message open local files.
  QList<QString> protocolWhitelist = {QStringLiteral("udp"), QStringLiteral("rtp"),   QStringLiteral("tcp"),
                                      QStringLiteral("tls"), QStringLiteral("http"),  QStringLiteral("https"),
                                      QStringLiteral("crypto")};
  // The containers of the video extensions messages play; playlists and stream
  // indexes (HLS, DASH, concat), which name further addresses, are not among them.
  QList<QString> formatWhitelist = {QStringLiteral("mov"), QStringLiteral("matroska"), QStringLiteral("avi"),
                                    QStringLiteral("mpegts")};
};

class MediaPlayer {
 public:
  explicit MediaPlayer(MediaPlayerOptions options = {});
  ~MediaPlayer();
  MediaPlayer(const MediaPlayer&) = delete;
  MediaPlayer& operator=(const MediaPlayer&) = delete;

  const MediaPlayerOptions& options() const { return options_; }
  // The engine's value of an option as text ("" when unknown).
  QString property(const char* name) const;
  mpv_handle* handle() const { return handle_; }

  // Start-up's step; the library itself opens with the first player, whose
  // constructor throws when it cannot be used.
  static void ensureInitialized();

 private:
  MediaPlayerOptions options_;
  mpv_handle* handle_ = nullptr;
};

// The views' access to the player's picture.
class VideoController {
 public:
  explicit VideoController(std::shared_ptr<MediaPlayer> player) : player_(std::move(player)) {}
  std::shared_ptr<MediaPlayer> player() const { return player_; }

 private:
  std::shared_ptr<MediaPlayer> player_;
};
