#pragma once

// The video engine (libmpv): one player for the video views, created with fixed
// options, and the controller the views draw through.

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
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

  // How many players are alive now, each with its engine and threads.
  static int alive() { return alive_.load(); }

 private:
  MediaPlayerOptions options_;
  mpv_handle* handle_ = nullptr;
  static inline std::atomic<int> alive_{0};
};

// The views' access to the player's picture. Holds no player itself: the
// application-wide one lives only while a view holds it.
class VideoController {
 public:
  explicit VideoController(std::function<std::shared_ptr<MediaPlayer>()> player) : player_(std::move(player)) {}
  std::shared_ptr<MediaPlayer> player() const { return player_(); }

 private:
  std::function<std::shared_ptr<MediaPlayer>()> player_;
};
