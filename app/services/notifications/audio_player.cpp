#include "services/notifications/audio_player.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSoundEffect>

QUrl assetUrl(const QString& assetPath) {
  QString path = assetPath;
  while (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
  QUrl url;
  url.setScheme(QStringLiteral("qrc"));
  url.setPath(QStringLiteral("/tavrel/assets/") + path);
  return url;
}

AudioPlayer::AudioPlayer(QObject* parent) : QObject(parent) {}

AudioPlayer::~AudioPlayer() {
  // After the application object is gone the multimedia sample cache's thread is
  // too, and deleting the effect would touch it: at process exit it is left to the OS.
  if (!QCoreApplication::instance()) (void)effect_.release();
}

void AudioPlayer::play(const QString& assetPath) {
  if (!effect_) {
    effect_ = std::make_unique<QSoundEffect>();
    // Loading is asynchronous: a source that cannot be read turns up here.
    connect(effect_.get(), &QSoundEffect::statusChanged, this, [this] {
      if (effect_->status() == QSoundEffect::Error)
        qWarning() << "AudioPlayer: cannot play" << effect_->source().toString();
    });
  }
  const QUrl url = assetUrl(assetPath);
  effect_->stop();
  if (effect_->source() == url) {
    // The same source keeps its status; a failed one is not loaded again.
    if (effect_->status() == QSoundEffect::Error) {
      qWarning() << "AudioPlayer: cannot play" << url.toString();
      return;
    }
  } else {
    effect_->setSource(url);
  }
  // Queued until loaded when the source is still loading.
  effect_->play();
}
