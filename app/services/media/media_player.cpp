#include "services/media/media_player.h"

#include <mpv/client.h>

#include <clocale>
#include <stdexcept>

namespace {

void setOption(mpv_handle* handle, const char* name, const QString& value) {
  const QByteArray text = value.toUtf8();
  const int status = mpv_set_option_string(handle, name, text.constData());
  if (status < 0) {
    throw std::runtime_error(std::string("media player option ") + name + ": " + mpv_error_string(status));
  }
}

}  // namespace

void MediaPlayer::ensureInitialized() {
  // The engine is linked in; its client interface must be the one we were built for.
  if ((mpv_client_api_version() >> 16) != (MPV_CLIENT_API_VERSION >> 16)) {
    throw std::runtime_error("the media engine's library does not match");
  }
}

MediaPlayer::MediaPlayer(MediaPlayerOptions options) : options_(std::move(options)) {
  // The engine refuses to start unless numbers are read the C way.
  std::setlocale(LC_NUMERIC, "C");
  handle_ = mpv_create();
  if (!handle_) throw std::runtime_error("the media engine could not be created");
  try {
    setOption(handle_, "title", options_.title);
    setOption(handle_, "msg-level", QStringLiteral("all=") + options_.logLevel);
    setOption(handle_, "demuxer-max-bytes", QString::number(options_.bufferSize));
    setOption(handle_, "vo", options_.videoOutput);
    setOption(handle_, "demuxer-lavf-o",
              QStringLiteral("protocol_whitelist=[") + options_.protocolWhitelist.join(QLatin1Char(',')) +
                  QLatin1Char(']'));
    const int status = mpv_initialize(handle_);
    if (status < 0) throw std::runtime_error(std::string("media engine: ") + mpv_error_string(status));
  } catch (...) {
    mpv_terminate_destroy(handle_);
    handle_ = nullptr;
    throw;
  }
}

MediaPlayer::~MediaPlayer() {
  if (handle_) mpv_terminate_destroy(handle_);
}

QString MediaPlayer::property(const char* name) const {
  char* value = mpv_get_property_string(handle_, name);
  if (!value) return {};
  const QString text = QString::fromUtf8(value);
  mpv_free(value);
  return text;
}
