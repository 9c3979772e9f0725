#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QSoundEffect;

// Where a bundled asset such as "audio/pop.wav" lives in the resources.
QUrl assetUrl(const QString& assetPath);

// Plays the application's sound assets, one at a time.
class AudioPlayer : public QObject {
  Q_OBJECT

 public:
  explicit AudioPlayer(QObject* parent = nullptr);
  ~AudioPlayer() override;

  // Starts playing the asset (e.g. "audio/pop.wav") and returns at once; a
  // sound still playing is cut off. An asset that cannot be played is logged.
  virtual void play(const QString& assetPath);

 private:
  std::unique_ptr<QSoundEffect> effect_;
};
