/*
 * Checks the header of each bundled sound and then how AudioPlayer behaves when told to play. The
 * second test judges playing by warnings alone: WarningLog hooks into Qt's message handling and
 * counts those that mention the player. It is created before the player, so it is also destroyed
 * after it.
 */
#include "services/notifications/audio_player.h"

#include "support/await.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>
#include <QtEndian>

#include <mutex>

using testing_support::waitUntil;

namespace {

// Collects the player's warnings while alive.
class WarningLog {
 public:
  // Set before the handler is installed, because handle reaches the object through it. There is
  // one such pointer, so one log can be alive at a time.
  WarningLog() {
    current_ = this;
    previous_ = qInstallMessageHandler(&WarningLog::handle);
  }
  ~WarningLog() {
    qInstallMessageHandler(previous_);
    current_ = nullptr;
  }
  int count() {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  // Static because Qt takes a plain function here. Messages may come from other threads, hence the
  // lock, and all are passed on to the former handler.
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && text.contains(QLatin1String("AudioPlayer"))) {
      std::lock_guard lock(current_->mutex_);
      ++current_->count_;
    }
    current_->previous_(type, context, text);
  }

  static inline WarningLog* current_ = nullptr;
  QtMessageHandler previous_ = nullptr;
  std::mutex mutex_;
  int count_ = 0;
};

// WAVE files store numbers with the low byte first, whatever the machine uses.
quint16 u16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 u32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }

}  // namespace

TEST(AudioPlayer, SoundAssetsAreSmallMonoWaves) {
  for (const char* asset : {"audio/pop.wav", "audio/whoop.wav"}) {
    SCOPED_TRACE(asset);
    const QUrl url = assetUrl(QString::fromLatin1(asset));
    EXPECT_EQ(url.toString(), QStringLiteral("qrc:/tavrel/assets/") + QLatin1String(asset));

    // Turns qrc:/tavrel/... into :/tavrel/..., the form QFile opens.
    QFile file(QLatin1Char(':') + url.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    // The last field read below ends at byte 40 + 4 = 44.
    ASSERT_GE(data.size(), 44);
    EXPECT_LT(data.size(), 64 * 1024);
    EXPECT_EQ(data.left(4), "RIFF");
    // The stated size leaves out the first 8 bytes: a file of 1000 bytes says 992.
    EXPECT_EQ(u32(data, 4), quint32(data.size() - 8));
    EXPECT_EQ(data.mid(8, 4), "WAVE");
    EXPECT_EQ(data.mid(12, 4), "fmt ");
    EXPECT_EQ(u16(data, 20), 1);  // PCM
    EXPECT_EQ(u16(data, 22), 1);  // mono
    EXPECT_EQ(u32(data, 24), 44100u);
    EXPECT_EQ(u16(data, 34), 16);
    EXPECT_EQ(data.mid(36, 4), "data");
    EXPECT_GT(u32(data, 40), 0u);
  }
}

TEST(AudioPlayer, PlayReturnsAtOnceAndLogsAssetsThatCannotPlay) {
  WarningLog warnings;
  AudioPlayer player;

  player.play(QStringLiteral("audio/pop.wav"));
  player.play(QStringLiteral("audio/whoop.wav"));  // cuts the first off
  // Gives a late warning time to arrive before the count is read.
  QTest::qWait(200);
  EXPECT_EQ(warnings.count(), 0);

  // Each failed play is logged once.
  player.play(QStringLiteral("audio/missing.wav"));
  // The failure is reported after play has returned, so it has to be waited for.
  ASSERT_TRUE(waitUntil([&] { return warnings.count() >= 1; }));
  player.play(QStringLiteral("audio/missing.wav"));
  ASSERT_TRUE(waitUntil([&] { return warnings.count() >= 2; }));
  EXPECT_EQ(warnings.count(), 2);

  player.play(QStringLiteral("audio/pop.wav"));
  QTest::qWait(200);
  EXPECT_EQ(warnings.count(), 2);
}
