/*
 * Plays message videos through mpv, from a file address to frames in a QML item. AuthorizedVideo
 * opens its file one event-loop turn after a change: prepareMedia() trades the organization's
 * upload for a signed address and follows redirects, then VideoPlayer loads the result. Engine
 * events come back through VideoPlayer's signals and end in finish(), while VideoView's renderer
 * draws frames from the same shared engine. A generation counter ties each open to the state that
 * asked for it, so late answers are dropped. The engine lives until both the player and the
 * renderer have let go of it.
 */
#include "core/widgets/message/media/authorized_video.h"

#include <QHash>
#include <QMetaObject>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <QTimer>

#include "services/media/mpv_library.h"

#include <stdexcept>

#include "core/async/spawn.h"
#include "core/config/app_constants.h"
#include "core/dependency_injection/container.h"
#include "core/network/bounded_sink.h"
#include "core/network/http_client.h"
#include "core/network/origin.h"
#include "core/network/interceptors/organization_scope.h"
#include "core/widgets/message/media/authorized_image_provider.h"
#include "core/widgets/message/links/link_preview_fetcher.h"
#include "services/media/media_player.h"

namespace authorized_media {

QList<HeaderField> buildAuthorizedHeaders(const std::optional<QString>& token, const std::optional<QString>& sessionId,
                                          const std::optional<QString>& csrfToken, const QString& baseUrl) {
  QList<HeaderField> headers;
  // Only a token of the form "name:key" becomes Basic credentials: "a:b" is sent as "Basic YTpi".
  // A token without a colon adds neither Authorization nor Accept.
  if (token && token->contains(QLatin1Char(':'))) {
    headers.append({QStringLiteral("Authorization"),
                    QStringLiteral("Basic ") + QString::fromLatin1(token->toUtf8().toBase64())});
    headers.append({QStringLiteral("Accept"), QStringLiteral("application/json, text/javascript, */*; q=0.01")});
  }
  const bool hasCsrf = csrfToken && !csrfToken->isEmpty();
  // The CSRF token goes out twice, here as a header and below as a cookie, because the server
  // compares the two. Both hang on the same flag so that one is never sent without the other.
  if (hasCsrf) {
    headers.append({QStringLiteral("X-CSRFToken"), *csrfToken});
    headers.append({QStringLiteral("Referer"), baseUrl});
  }
  // The language cookie is unconditional, so the Cookie header is present even with no session and
  // no token.
  QStringList cookies{QStringLiteral("django_language=ru")};
  if (sessionId && !sessionId->isEmpty()) cookies.append(QStringLiteral("__Host-sessionid=") + *sessionId);
  if (hasCsrf) cookies.append(QStringLiteral("__Host-csrftoken=") + *csrfToken);
  headers.append({QStringLiteral("Cookie"), cookies.join(QStringLiteral("; "))});
  return headers;
}

namespace {

// Redirects a media address may go through before it ends.
constexpr int kMaxHops = 5;

bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// Where a media address ends: its redirects followed here, each hop off the
// organization's own origin checked as a link card's would be, so that the player,
// which follows none itself, is only ever given a checked address. The hops carry
// no credentials and ask for one byte.
QCoro::Task<QUrl> endAddress(QUrl url, QString baseUrl) {
  auto client = std::make_shared<HttpClient>();
  for (int hop = 0;; ++hop) {
    // The check comes before the request of the same hop, so an outside address is never contacted
    // unchecked. It is repeated after each redirect, since a permitted address may point to one
    // that is not.
    if (!sameOrigin(url, QUrl(baseUrl))) {
      auto checking = link_preview::mayReach(url);
      if (!co_await std::move(checking)) throw std::runtime_error("Address not allowed");
    }
    // Hops 0 to 4 each send a request. If the fifth answer is a redirect too, its target is still
    // checked, and then hop 5 throws instead of asking.
    if (hop == kMaxHops) throw std::runtime_error("Too many redirects");
    BoundedSink start(64 * 1024);
    RequestOptions options;
    options.method = "GET";
    options.path = url.toString(QUrl::FullyEncoded);
    options.responseType = ResponseType::bytes;
    options.headers.set("Range", "bytes=0-0");
    // With no redirects followed by the client, a 3xx answer surfaces as an HttpException, and the
    // handler below reads its Location.
    options.maxRedirects = 0;
    // The request holds a plain pointer to the sink, which lives in this loop pass and so outlasts
    // the awaited request.
    options.responseSink = &start;
    options.connectTimeout = std::chrono::seconds(10);
    options.deadline = std::chrono::seconds(15);
    QUrl next;
    try {
      auto asking = client->request(std::move(options));
      co_await std::move(asking);
    } catch (const HttpException& error) {
      const QByteArray location = error.responseHeaders().value("Location");
      // Location may be relative: "/c" keeps the scheme and host of the current hop. A redirect
      // without a Location leaves `next` empty and counts as the end.
      if (isRedirect(error.statusCode()) && !location.isEmpty()) next = url.resolved(QUrl::fromEncoded(location));
    }
    // Anything but a redirect: the player finds there what there is.
    if (next.isEmpty()) co_return url;
    url = next;
  }
}

}  // namespace

QCoro::Task<MediaRequest> prepareMedia(QString fileUrl, QString baseUrl, std::shared_ptr<HttpClient> client) {
  const auto url = resolveUri(fileUrl, baseUrl);
  const QString scheme = url ? url->scheme().toLower() : QString();
  if (!url || (scheme != u"http" && scheme != u"https")) throw std::runtime_error("Invalid media URL");
  // The header list stays empty on every path below; only the address changes.
  MediaRequest request{*url, {}};
  if (!shouldUseAuthorizedClient(*url, baseUrl)) {
    // Any other address only where a link card may go.
    auto ending = endAddress(*url, baseUrl);
    request.url = co_await std::move(ending);
    co_return request;
  }
  // Splitting the still encoded path keeps an escaped slash inside its segment.
  // "/user_uploads/2/clip.mp4" gives three segments, the fewest that are sent for signing.
  const QStringList segments = url->path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  // Already a signed address, or one the server cannot sign: as it is, without credentials.
  if (segments.size() < 3 || segments[1] == u"temporary" || !client) {
    auto ending = endAddress(*url, baseUrl);
    request.url = co_await std::move(ending);
    co_return request;
  }
  // The player never holds credentials: our client (credentials only on the
  // organization's own hops) asks for a signed address that needs none.
  RequestOptions options;
  options.method = "GET";
  // The upload's path is repeated under the API: "/user_uploads/2/clip.mp4" becomes
  // "/api/v1/user_uploads/2/clip.mp4". A query on the original address is not carried over.
  options.path = QUrl(baseUrl).resolved(QUrl(QStringLiteral("/api/v1/") + segments.join(QLatin1Char('/'))))
                     .toString(QUrl::FullyEncoded);
  options.responseType = ResponseType::json;
  options.extra.insert(kSkipBaseUrlInterceptor, true);
  options.extra.insert(kOrganizationBaseUrlExtra, baseUrl);
  auto asking = client->request(std::move(options));
  const HttpResponse answer = co_await std::move(asking);
  // The signed address may come back relative, so it is resolved against the base URL and its
  // scheme is checked again, like the address first given.
  const auto signedUrl = resolveUri(answer.json.toObject().value(QStringLiteral("url")).toString(), baseUrl);
  const QString signedScheme = signedUrl ? signedUrl->scheme().toLower() : QString();
  if (!signedUrl || (signedScheme != u"http" && signedScheme != u"https")) throw std::runtime_error("Invalid media URL");
  // The signed address may lead to an object store elsewhere.
  auto ending = endAddress(*signedUrl, baseUrl);
  request.url = co_await std::move(ending);
  co_return request;
}

}  // namespace authorized_media

namespace {

// The wrapper that hears each engine's events now (the latest made).
QHash<mpv_handle*, VideoPlayer*>& listeners() {
  // Several wrappers can share one engine, as full-screen pages do with the container's player,
  // but mpv keeps a single wakeup callback per handle. This map records whose callback is
  // installed.
  static QHash<mpv_handle*, VideoPlayer*> map;
  return map;
}

// mpv reports failure as a negative status; zero and above pass. Used where a failed call must
// stop an open, while seek, play, pause and stop ignore the status.
void check(int status, const char* what) {
  if (status < 0) throw std::runtime_error(std::string(what) + ": " + mpvLibrary().error_string(status));
}

}  // namespace

VideoPlayer::VideoPlayer(std::shared_ptr<MediaPlayer> player, QObject* parent)
    : QObject(parent), player_(std::move(player)) {
  mpv_handle* handle = player_->handle();
  // The wrapper's own address tags its observations, so drainEvents() can skip property changes
  // meant for another wrapper of the same engine, and the destructor can withdraw just its own.
  const auto tag = reinterpret_cast<uint64_t>(this);
  mpvLibrary().observe_property(handle, tag, "video-params/w", MPV_FORMAT_INT64);
  mpvLibrary().observe_property(handle, tag, "video-params/h", MPV_FORMAT_INT64);
  mpvLibrary().observe_property(handle, tag, "time-pos", MPV_FORMAT_DOUBLE);
  mpvLibrary().observe_property(handle, tag, "duration", MPV_FORMAT_DOUBLE);
  mpvLibrary().observe_property(handle, tag, "pause", MPV_FORMAT_FLAG);
  mpvLibrary().observe_property(handle, tag, "volume", MPV_FORMAT_DOUBLE);
  listeners().insert(handle, this);
  mpvLibrary().set_wakeup_callback(
      handle,
      [](void* context) {
        auto* target = static_cast<VideoPlayer*>(context);
        // mpv calls this from its own threads and forbids calling its API from inside, so the work
        // is queued to the wrapper's thread.
        QMetaObject::invokeMethod(target, &VideoPlayer::drainEvents, Qt::QueuedConnection);
      },
      this);
}

VideoPlayer::~VideoPlayer() {
  mpv_handle* handle = player_->handle();
  // A newer wrapper may have taken over the callback of a shared engine. Clearing it then would
  // leave that wrapper without events, so only the current listener does so.
  if (listeners().value(handle) == this) {
    mpvLibrary().set_wakeup_callback(handle, nullptr, nullptr);
    listeners().remove(handle);
  }
  mpvLibrary().unobserve_property(handle, reinterpret_cast<uint64_t>(this));
}

double VideoPlayer::volume() const {
  // Stays 0 when the engine cannot give the property, since the status is not looked at.
  double value = 0;
  mpvLibrary().get_property(player_->handle(), "volume", MPV_FORMAT_DOUBLE, &value);
  return value;
}

void VideoPlayer::open(const authorized_media::MediaRequest& request, bool play) {
  mpv_handle* handle = player_->handle();
  QList<QByteArray> lines;
  for (const auto& header : request.headers) lines.append((header.name + QStringLiteral(": ") + header.value).toUtf8());
  // A list, not a text: the engine would split a text at the commas of Accept.
  std::vector<mpv_node> items(size_t(lines.size()));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    items[size_t(i)].format = MPV_FORMAT_STRING;
    // The nodes point into `lines`, which must stay unchanged until set_property returns.
    items[size_t(i)].u.string = lines[i].data();
  }
  mpv_node_list list{int(items.size()), items.data(), nullptr};
  mpv_node node;
  node.format = MPV_FORMAT_NODE_ARRAY;
  node.u.list = &list;
  // Set before loadfile, because the headers are used when the file is opened. An empty list is
  // set as well, so that headers of an earlier file do not linger on a reused engine.
  check(mpvLibrary().set_property(handle, "http-header-fields", MPV_FORMAT_NODE, &node), "http-header-fields");
  int pause = play ? 0 : 1;
  // The pause state also precedes loadfile, so a preview does not start to run before it is
  // halted.
  check(mpvLibrary().set_property(handle, "pause", MPV_FORMAT_FLAG, &pause), "pause");
  const QByteArray url = request.url.toString(QUrl::FullyEncoded).toUtf8();
  const char* command[] = {"loadfile", url.constData(), "replace", "start=0", nullptr};
  check(mpvLibrary().command(handle, command), "loadfile");
}

QStringList VideoPlayer::headerFields() const {
  mpv_node node;
  QStringList out;
  // On failure the node was never filled, so it must be neither read nor freed. After a success
  // mpv owns memory behind it, which free_node_contents() releases once the texts are copied.
  if (mpvLibrary().get_property(player_->handle(), "http-header-fields", MPV_FORMAT_NODE, &node) < 0) return out;
  if (node.format == MPV_FORMAT_NODE_ARRAY) {
    for (int i = 0; i < node.u.list->num; ++i) {
      const mpv_node& item = node.u.list->values[i];
      if (item.format == MPV_FORMAT_STRING) out.append(QString::fromUtf8(item.u.string));
    }
  }
  mpvLibrary().free_node_contents(&node);
  return out;
}

void VideoPlayer::setVolume(double volume) {
  check(mpvLibrary().set_property(player_->handle(), "volume", MPV_FORMAT_DOUBLE, &volume), "volume");
}

void VideoPlayer::setAudioDevice(const QString& device) {
  check(mpvLibrary().set_property_string(player_->handle(), "audio-device", device.toUtf8().constData()), "audio-device");
}

void VideoPlayer::seek(double seconds) {
  // The number is written with six significant digits and a point whatever the locale: 3725.4567
  // becomes "3725.46".
  const QByteArray at = QByteArray::number(seconds);
  const char* command[] = {"seek", at.constData(), "absolute", nullptr};
  mpvLibrary().command(player_->handle(), command);
}

void VideoPlayer::play() {
  int pause = 0;
  mpvLibrary().set_property(player_->handle(), "pause", MPV_FORMAT_FLAG, &pause);
}

void VideoPlayer::pause() {
  int pause = 1;
  mpvLibrary().set_property(player_->handle(), "pause", MPV_FORMAT_FLAG, &pause);
}

void VideoPlayer::stop() {
  const char* command[] = {"stop", nullptr};
  mpvLibrary().command(player_->handle(), command);
}

void VideoPlayer::drainEvents() {
  mpv_handle* handle = player_->handle();
  const auto tag = reinterpret_cast<uint64_t>(this);
  for (;;) {
    // A zero timeout makes this a poll that never blocks the UI. One wakeup can stand for several
    // events, so the loop runs until the queue is empty. An event's data is valid only until the
    // next wait_event call.
    mpv_event* event = mpvLibrary().wait_event(handle, 0);
    if (!event || event->event_id == MPV_EVENT_NONE) break;
    if (event->event_id == MPV_EVENT_PROPERTY_CHANGE && event->reply_userdata == tag) {
      const auto* property = static_cast<mpv_event_property*>(event->data);
      const QByteArray name(property->name);
      if (name == "video-params/w" || name == "video-params/h") {
        // A property without a value, as when no file is loaded, arrives in another format and its
        // data must not be read; the size then falls back to 0. Width and height come as separate
        // events, so one change of video may signal twice.
        const int value = property->format == MPV_FORMAT_INT64 ? int(*static_cast<int64_t*>(property->data)) : 0;
        int& target = name == "video-params/w" ? videoWidth_ : videoHeight_;
        if (target != value) {
          target = value;
          Q_EMIT videoSizeChanged();
        }
      } else if (name == "time-pos") {
        position_ = property->format == MPV_FORMAT_DOUBLE ? *static_cast<double*>(property->data) : 0;
        Q_EMIT positionChanged();
      } else if (name == "duration") {
        duration_ = property->format == MPV_FORMAT_DOUBLE ? *static_cast<double*>(property->data) : 0;
        Q_EMIT durationChanged();
      } else if (name == "pause" && property->format == MPV_FORMAT_FLAG) {
        paused_ = *static_cast<int*>(property->data) != 0;
        Q_EMIT pausedChanged();
      } else if (name == "volume") {
        // No value is stored here, as volume() asks the engine each time.
        Q_EMIT volumeChanged();
      }
    } else if (event->event_id == MPV_EVENT_FILE_LOADED) {
      Q_EMIT fileLoaded();
    } else if (event->event_id == MPV_EVENT_END_FILE) {
      const auto* end = static_cast<mpv_event_end_file*>(event->data);
      // A file also ends by finishing, by stop or by being replaced; only an error is reported.
      // The second argument singles out a format mpv does not recognize, which AuthorizedVideo
      // keeps as `refused_`.
      if (end->reason == MPV_END_FILE_REASON_ERROR) {
        Q_EMIT failed(QString::fromUtf8(mpvLibrary().error_string(end->error)), end->error == MPV_ERROR_UNKNOWN_FORMAT);
      }
    }
  }
}

AuthorizedVideo::AuthorizedVideo(QObject* parent) : QObject(parent) {}

AuthorizedVideo::~AuthorizedVideo() {
  // The application-wide player stops when its page closes.
  if (fullScreen_ && player_) player_->stop();
}

void AuthorizedVideo::setFileUrl(const QString& fileUrl) {
  if (fileUrl.trimmed() == fileUrl_) return;
  fileUrl_ = fileUrl.trimmed();
  // The kept shape belongs to the previous file and must not be applied to the new one.
  keptAspectRatio_ = 0;
  Q_EMIT fileUrlChanged();
  Q_EMIT aspectRatioChanged();
  reopen();
}

void AuthorizedVideo::setFullScreen(bool fullScreen) {
  // The choice decides which engine reopen() takes, so it is frozen while a player exists.
  if (fullScreen == fullScreen_ || player_) return;  // chosen once, before the first open
  fullScreen_ = fullScreen;
  Q_EMIT fileUrlChanged();
}

void AuthorizedVideo::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  Q_EMIT activeChanged();
  // A failed or refused video keeps its outcome and needs no player again.
  if (active_) {
    // An open that was cut short still has `loading_` set, and one that succeeded has no error:
    // both start again. A finished failure has `loading_` false and an error text, so it is left
    // alone.
    if (!fileUrl_.isEmpty() && (loading_ || error_.isEmpty())) reopen();
    return;
  }
  // An open still under way is dropped with the player; the outcome shown stays.
  ++generation_;
  releasePlayer();
}

void AuthorizedVideo::releasePlayer() {
  if (!player_) return;
  if (fullScreen_) player_->stop();
  // The view keeps its shape until the video is back.
  if (player_->videoWidth() > 0 && player_->videoHeight() > 0) {
    keptAspectRatio_ = double(player_->videoWidth()) / double(player_->videoHeight());
  }
  // The engine ends with its last holder: this player, then the view's renderer.
  VideoPlayer* player = player_;
  // Cleared before the delete, so that nothing called meanwhile reaches a player being destroyed.
  player_ = nullptr;
  delete player;
  Q_EMIT playerChanged();
}

double AuthorizedVideo::aspectRatio() const {
  const int w = player_ ? player_->videoWidth() : 0;
  const int h = player_ ? player_->videoHeight() : 0;
  // Until both sides are known, the shape kept from before is used, then 16:9. A 640x480 video
  // gives 1.33, and still does after releasePlayer().
  if ((w < 1 || h < 1) && keptAspectRatio_ > 0) return keptAspectRatio_;
  if (w < 1 || h < 1) return 16.0 / 9.0;
  return double(w) / double(h);
}

void AuthorizedVideo::reopen() {
  // Each call outdates the earlier ones. Two property changes in one turn queue two timers, say
  // for 4 and 5; the first sees that 5 is current and returns, so one open is made.
  const quint64 generation = ++generation_;
  loading_ = true;
  error_.clear();
  refused_ = false;
  Q_EMIT stateChanged();
  // Opened on the next turn, once every property of the view is set.
  QTimer::singleShot(0, this, [this, generation] {
    // While inactive, the open stops here with `loading_` still true, which makes setActive(true)
    // call reopen() later.
    if (generation != generation_ || !active_) return;
    if (!player_) {
      try {
        auto& container = Container::instance();
        // Full screen takes the application-wide engine when one is registered; a view in the
        // message list gets its own, which ends with it. An existing player is kept and simply
        // loads the next file.
        auto engine = fullScreen_ && container.isRegistered<MediaPlayer>() ? container.get<MediaPlayer>()
                                                                          : std::make_shared<MediaPlayer>();
        player_ = new VideoPlayer(std::move(engine), this);
      } catch (const std::exception& error) {
        finish(generation, QString::fromUtf8(error.what()));
        return;
      }
      connect(player_, &VideoPlayer::videoSizeChanged, this, &AuthorizedVideo::aspectRatioChanged);
      connect(player_, &VideoPlayer::fileLoaded, this, [this] {
        if (!fullScreen_) player_->seek(0);  // the first frame
        // Connected once per player, which may serve several opens, so the current generation is
        // read when the signal comes rather than captured.
        finish(generation_, {});
      });
      connect(player_, &VideoPlayer::failed, this,
              [this](const QString& reason, bool refused) { finish(generation_, reason, refused); });
      Q_EMIT playerChanged();
    }
    spawn(openMedia(fileUrl_, generation), "AuthorizedVideo");
  });
}

QCoro::Task<> AuthorizedVideo::openMedia(QString fileUrl, quint64 generation) {
  // The view may be destroyed while the address is being prepared. `self` has to be tested before
  // any member is touched after the co_await, in the handler below too.
  QPointer<AuthorizedVideo> self(this);
  try {
    auto& container = Container::instance();
    std::shared_ptr<HttpClient> client = container.isRegistered<HttpClient>() ? container.get<HttpClient>() : nullptr;
    const QString baseUrl = AppConstants::baseUrl.trimmed();
    auto preparing = authorized_media::prepareMedia(fileUrl, baseUrl, client);
    const authorized_media::MediaRequest request = co_await std::move(preparing);
    // A newer open or a deactivation during the wait makes this answer stale. Success is not
    // reported here: loading ends when the engine signals fileLoaded or failed.
    if (!self || generation != generation_ || !player_) co_return;
    if (fullScreen_) {
      player_->open(request, true);
      player_->setAudioDevice(QStringLiteral("auto"));
      player_->setVolume(100);
    } else {
      // A preview is muted before its file is loaded, so that no sound escapes.
      player_->setVolume(0);
      player_->open(request, false);
    }
  } catch (const std::exception& error) {
    if (self) finish(generation, QString::fromUtf8(error.what()));
  }
}

void AuthorizedVideo::finish(quint64 generation, const QString& error, bool refused) {
  // The first outcome of an open counts. An error that arrives after the file has loaded finds
  // `loading_` false and leaves the shown state unchanged.
  if (generation != generation_ || !loading_) return;
  loading_ = false;
  error_ = error;
  refused_ = refused;
  Q_EMIT stateChanged();
}

namespace {

// Repaints its item when the engine has a new frame; lives as long as the renderer.
struct UpdateTarget {
  QPointer<QQuickItem> item;
};

class VideoRenderer : public QQuickFramebufferObject::Renderer {
 public:
  // The context has to be freed before its engine ends. This body runs before the members are
  // destroyed, so `engine_` still holds the engine, and `target_` outlives the callback that
  // points to it.
  ~VideoRenderer() override {
    if (context_) mpvLibrary().render_context_free(context_);
  }

  // Qt calls this with the UI thread blocked, the one time the item may be read from the render
  // thread. What render() needs is therefore copied here.
  void synchronize(QQuickFramebufferObject* item) override {
    auto* view = static_cast<VideoView*>(item);
    target_.item = item;
    VideoPlayer* player = view->player();
    std::shared_ptr<MediaPlayer> engine = player ? engineOf(player) : nullptr;
    if (engine != engine_) {
      // The old context goes while `engine_` still keeps its engine alive; only then is the
      // pointer replaced. With no player the renderer lets go of the engine altogether.
      if (context_) mpvLibrary().render_context_free(context_);
      context_ = nullptr;
      engine_ = std::move(engine);
    }
    window_ = item->window();
    const qreal ratio = window_ ? window_->effectiveDevicePixelRatio() : 1.0;
    // The framebuffer is measured in device pixels: an item 320 by 180 at a ratio of 1.5 gives 480
    // by 270.
    size_ = QSize(qRound(item->width() * ratio), qRound(item->height() * ratio));
  }

  void render() override {
    if (!engine_) return;
    // Created here rather than in synchronize(), because mpv needs a current OpenGL context. A
    // failed creation is tried again at the next repaint.
    if (!context_ && !createContext()) return;
    QOpenGLContext* gl = QOpenGLContext::currentContext();
    if (!gl) return;
    // Our framebuffer is the one bound while we render.
    GLint bound = 0;
    gl->functions()->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    mpv_opengl_fbo target{int(bound), size_.width(), size_.height(), 0};
    // No flip here, since VideoView already mirrors the item vertically; changing just one of the
    // two would turn the picture upside down.
    int flip = 0;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                 {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpvLibrary().render_context_render(context_, params);
    // mpv changes OpenGL state that Qt Quick's own drawing relies on, so it is reset after each
    // frame.
    QQuickOpenGLUtils::resetOpenGLState();
  }

 private:
  static std::shared_ptr<MediaPlayer> engineOf(VideoPlayer* player) { return player->sharedEngine(); }

  bool createContext() {
    mpv_opengl_init_params gl{[](void*, const char* name) -> void* {
                                QOpenGLContext* current = QOpenGLContext::currentContext();
                                return current ? reinterpret_cast<void*>(current->getProcAddress(name)) : nullptr;
                              },
                              nullptr};
    int advanced = 0;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
                                 {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                                 {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpvLibrary().render_context_create(&context_, engine_->handle(), params) < 0) {
      // A null context is what the other methods take as "none", so a failed creation must leave
      // it so.
      context_ = nullptr;
      return false;
    }
    mpvLibrary().render_context_set_update_callback(
        context_,
        [](void* data) {
          auto* target = static_cast<UpdateTarget*>(data);
          // The callback comes on an mpv thread, while QQuickItem::update() belongs to the UI
          // thread, hence the queued call.
          if (target->item) QMetaObject::invokeMethod(target->item.data(), &QQuickItem::update, Qt::QueuedConnection);
        },
        &target_);
    // Until now the engine drew nowhere.
    mpvLibrary().set_property_string(engine_->handle(), "vo", "libmpv");
    return true;
  }

  UpdateTarget target_;
  std::shared_ptr<MediaPlayer> engine_;
  mpv_render_context* context_ = nullptr;
  QQuickWindow* window_ = nullptr;
  QSize size_;
};

}  // namespace

VideoView::VideoView(QQuickItem* parent) : QQuickFramebufferObject(parent) { setMirrorVertically(true); }

QQuickFramebufferObject::Renderer* VideoView::createRenderer() const { return new VideoRenderer(); }

void VideoView::setPlayer(VideoPlayer* player) {
  if (player == player_) return;
  player_ = player;
  Q_EMIT playerChanged();
  // The repaint leads to synchronize(), where the renderer takes up the new engine or releases the
  // old one.
  update();
}
