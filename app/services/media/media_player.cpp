#include "services/media/media_player.h"

#include "services/media/mpv_library.h"

#include <clocale>
#include <stdexcept>

namespace {

void setOption(mpv_handle* handle, const char* name, const QString& value) {
  const QByteArray text = value.toUtf8();
  const int status = mpvLibrary().set_option_string(handle, name, text.constData());
  if (status < 0) {
    throw std::runtime_error(std::string("media player option ") + name + ": " + mpvLibrary().error_string(status));
  }
}

// The engine runs no scripts and calls no helper programs: no user configuration,
// no Lua scripts (built-in ones included), no youtube-dl. Options of script support
// the library was built without are already off.
void disableScriptsAndHelpers(mpv_handle* handle) {
  for (const char* name : {"config", "load-scripts", "ytdl", "osc", "load-stats-overlay", "load-osd-console",
                           "load-auto-profiles", "input-default-bindings"}) {
    const int status = mpvLibrary().set_option_string(handle, name, "no");
    if (status < 0 && status != MPV_ERROR_OPTION_NOT_FOUND) {
      throw std::runtime_error(std::string("media player option ") + name + ": " + mpvLibrary().error_string(status));
    }
  }
}

}  // namespace

void MediaPlayer::ensureInitialized() {
  // The engine's library opens with the first player (mpvLibrary), so a session
  // without videos never maps its codecs; nothing to check before that.
}

MediaPlayer::MediaPlayer(MediaPlayerOptions options) : options_(std::move(options)) {
  // The engine refuses to start unless numbers are read the C way.
  std::setlocale(LC_NUMERIC, "C");
  handle_ = mpvLibrary().create();
  if (!handle_) throw std::runtime_error("the media engine could not be created");
  try {
    disableScriptsAndHelpers(handle_);
    setOption(handle_, "title", options_.title);
    setOption(handle_, "msg-level", QStringLiteral("all=") + options_.logLevel);
    setOption(handle_, "demuxer-max-bytes", QString::number(options_.bufferSize));
    setOption(handle_, "vo", options_.videoOutput);
    setOption(handle_, "demuxer-lavf-o",
              QStringLiteral("protocol_whitelist=[") + options_.protocolWhitelist.join(QLatin1Char(',')) +
                  QStringLiteral("],format_whitelist=[") + options_.formatWhitelist.join(QLatin1Char(',')) +
                  QLatin1Char(']'));
    // The engine opens the address it is given and nothing that file names: no
    // playlist entries, stream segments, references or archives.
    setOption(handle_, "access-references", QStringLiteral("no"));
    // Nor a redirect: its address is given with every hop checked already.
    setOption(handle_, "stream-lavf-o", QStringLiteral("max_redirects=0"));
    setOption(handle_, "load-unsafe-playlists", QStringLiteral("no"));
    const int status = mpvLibrary().initialize(handle_);
    if (status < 0) throw std::runtime_error(std::string("media engine: ") + mpvLibrary().error_string(status));
  } catch (...) {
    mpvLibrary().terminate_destroy(handle_);
    handle_ = nullptr;
    throw;
  }
  ++alive_;
}

MediaPlayer::~MediaPlayer() {
  // Ends the engine's threads before it returns.
  if (handle_) {
    mpvLibrary().terminate_destroy(handle_);
    --alive_;
  }
}

QString MediaPlayer::property(const char* name) const {
  char* value = mpvLibrary().get_property_string(handle_, name);
  if (!value) return {};
  const QString text = QString::fromUtf8(value);
  mpvLibrary().free(value);
  return text;
}
