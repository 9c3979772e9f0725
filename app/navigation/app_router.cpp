/*
 * Turns location strings into stacks of pages for QML. buildTable fills an ordered route table;
 * match takes the first route that fits and builds pages for it and its parents. go, push and
 * replace then change the root stack or one branch's stack through setRoot and setBranch, which
 * signal a count of pages to keep plus the pages to add. Branch stacks show inside the shell page,
 * which is the bottom of the root stack while they are in use. A RouteRefused thrown during
 * matching is logged and returned as false before any stack has changed.
 */
#include "navigation/app_router.h"

#include "core/dependency_injection/container.h"
#include "domain/notifications/entities/payload_values.h"
#include "domain/users/entities/user_entity.h"
#include "features/authentication/auth_cubit.h"
#include "features/profile/profile_cubit.h"
#include "navigation/route_log.h"

#include <QJSValue>
#include <QUrl>

// Lets a QVariant carry the entity, so the member page's route can check the type of its extra
// with qMetaTypeId.
Q_DECLARE_METATYPE(DmUserEntity)

namespace {

using Built = RouteBuilt;

const QString kViews = QStringLiteral("qrc:/qt-project.org/imports/Tavrel/features/");
const QString kEmptyBox = QStringLiteral("app/view/EmptyBox.qml");

QUrl screenUrl(const QString& relative) { return QUrl(kViews + relative); }

// Segments of a path as written (still percent-encoded); empty ones dropped.
QStringList rawSegments(const QString& path) {
  QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  return segments;
}

// Topic names may hold "/", "%", spaces and anything else: every reserved
// character is encoded, "_" too, so a name never equals a literal segment.
QString encodeParam(const QString& value) {
  // A topic named "channel_info" becomes "channel%5Finfo", which cannot equal the literal segment
  // channel_info in the table. "a/b" becomes "a%2Fb" and stays one segment.
  return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArray(), QByteArrayLiteral("_")));
}

qint64 integerParam(const QVariantMap& params, const QString& name) {
  const auto value = parseDecimalInteger(params.value(name).toString());
  // A bad number refuses the whole navigation instead of becoming 0 and opening some other chat.
  if (!value) {
    throw RouteRefused(QStringLiteral("parameter %1 is not a decimal integer: \"%2\"")
                           .arg(name, params.value(name).toString())
                           .toStdString());
  }
  return *value;
}

// An extra as QML hands it over (a script object arrives as a QJSValue, a
// QVariantHash from some callers) becomes the plain map the routes read.
QVariant plainExtra(const QVariant& extra) {
  if (extra.metaType() == QMetaType::fromType<QJSValue>()) {
    const QJSValue value = extra.value<QJSValue>();
    // Script undefined and null both become an invalid QVariant, which the routes treat as "no
    // extra given".
    if (value.isUndefined() || value.isNull()) return {};
    return plainExtra(value.toVariant());
  }
  // The routes compare the type id with QVariantMap exactly, so a hash left as it is would be
  // refused.
  if (extra.typeId() == QMetaType::QVariantHash) {
    QVariantMap map;
    const QVariantHash hash = extra.toHash();
    for (auto it = hash.begin(); it != hash.end(); ++it) map.insert(it.key(), it.value());
    return map;
  }
  return extra;
}

// The extra map of the conversation routes: absent, or a map whose ids are integers.
QVariant optionalId(const QVariant& extra, const QString& key) {
  if (!extra.isValid() || extra.isNull()) return {};
  if (extra.typeId() != QMetaType::QVariantMap) {
    throw RouteRefused(QStringLiteral("the extra must be a map").toStdString());
  }
  const QVariant value = extra.toMap().value(key);
  // A missing key is allowed and stays an invalid QVariant, unlike a value of the wrong type,
  // which throws.
  if (!value.isValid() || value.isNull()) return {};
  bool ok = false;
  const double number = value.toDouble(&ok);
  const bool numeric = value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong ||
                       value.typeId() == QMetaType::UInt || value.typeId() == QMetaType::ULongLong ||
                       value.typeId() == QMetaType::Double;
  if (!numeric || !ok || number != static_cast<double>(static_cast<qint64>(number))) {
    throw RouteRefused(QStringLiteral("extra \"%1\" must be an integer").arg(key).toStdString());
  }
  return QVariant::fromValue(static_cast<qint64>(number));
}

QVariantMap conversationIds(const QVariant& extra) {
  // Both keys are present even when the caller gave no ids, so the screen gets an explicit empty
  // value for each.
  return {{QStringLiteral("messageId"), optionalId(extra, QStringLiteral("messageId"))},
          {QStringLiteral("focusedMessageId"), optionalId(extra, QStringLiteral("focusedMessageId"))}};
}

const char* transitionName(PageTransition transition) {
  switch (transition) {
    case PageTransition::fade:
      return "fade";
    case PageTransition::none:
      return "none";
    case PageTransition::platform:
      break;
  }
  return "platform";
}

}  // namespace

QVariantMap RoutePage::toVariant() const {
  return {{QStringLiteral("name"), name},
          {QStringLiteral("location"), location},
          {QStringLiteral("screen"), screen},
          {QStringLiteral("properties"), properties},
          {QStringLiteral("holders"), holders},
          {QStringLiteral("pageKey"), pageKey},
          {QStringLiteral("transition"), QString::fromLatin1(transitionName(transition))},
          {QStringLiteral("branch"), branch}};
}

AppRouter::AppRouter(QObject* parent) : QObject(parent) {
  buildTable();
  // The table must be filled before this match. The splash page goes straight into root_ without a
  // signal, since nothing can be connected during construction; rootPageList logs it later.
  RoutePage splash = match(QStringLiteral("/"), {}).pages.back();
  splash.pageKey = nextKey(splash.name);
  root_.push_back(std::move(splash));
}

AppRouter::~AppRouter() = default;

AppRouter* AppRouter::router() {
  // Built on first use and never deleted. The two callbacks look into the container each time they
  // are called, so the router can exist before the cubits are registered.
  static AppRouter* instance = [] {
    auto* router = new AppRouter(nullptr);
    router->setAuthorizationCheck([] {
      auto& container = Container::instance();
      // Before AuthCubit is registered the user counts as not authorized, and get is not reached.
      return container.isRegistered<AuthCubit>() && container.get<AuthCubit>()->state().isAuthorized;
    });
    router->setSelfUserId([]() -> std::optional<qint64> {
      auto& container = Container::instance();
      if (!container.isRegistered<ProfileCubit>()) return std::nullopt;
      const auto& user = container.get<ProfileCubit>()->state().user;
      return user ? std::optional<qint64>(user->userId) : std::nullopt;
    });
    return router;
  }();
  return instance;
}

AppRouter* AppRouter::create(QQmlEngine*, QJSEngine*) {
  // Without C++ ownership a QML engine could delete the shared instance while C++ code still uses
  // it.
  QQmlEngine::setObjectOwnership(router(), QQmlEngine::CppOwnership);
  return router();
}

void AppRouter::buildTable() {
  // For routes that add nothing: the empty screen makes makePage use the table's own, and the
  // empty page key makes the navigation call generate one.
  const auto none = [](const Args&) { return Built{}; };
  // Appends a route and returns its index, which later routes use as their parent. Indexes are
  // used because push_back may move the elements and would break pointers. The order of the calls
  // is also the order in which matchRoutes tries the routes.
  auto add = [this](QString pattern, QString name, QString screen, PageTransition transition,
                    std::function<Built(const Args&)> build, int parent = -1) {
    RouteDef def;
    def.pattern = pattern;
    def.name = std::move(name);
    def.screen = std::move(screen);
    def.transition = transition;
    def.parent = parent;
    def.build = std::move(build);
    def.segments = rawSegments(pattern);
    routes_.push_back(std::move(def));
    return static_cast<int>(routes_.size()) - 1;
  };
  auto branch = [&](int index, const QString& path, const QString& screen, std::function<Built(const Args&)> build) {
    // Branch routes are named by their own path, so goNamed("/calendar") and go("/calendar") reach
    // the same page.
    const int at = add(path, path, screen, PageTransition::platform, std::move(build));
    routes_[at].branch = index;
  };

  // The shell's branches.
  branch(0, QStringLiteral("/my-activity"), QStringLiteral("my_activity/view/MyActivity.qml"), none);
  branch(1, QStringLiteral("/messenger"), QStringLiteral("messenger/view/Messenger.qml"), none);
  branch(2, QStringLiteral("/calendar"), QStringLiteral("lk/view/Lk.qml"), none);
  branch(3, QStringLiteral("/mail"), QStringLiteral("lk/view/Lk.qml"), none);
  branch(4, QStringLiteral("/profile"), QStringLiteral("profile/view/Profile.qml"), none);
  // Shares branch 4 with "/profile" under another name, so go from one to the other replaces the
  // branch's bottom page.
  branch(4, QStringLiteral("/profile-info"), QStringLiteral("profile/view/ProfilePersonalInfoPage.qml"),
         [](const Args&) { return Built{{}, {{QStringLiteral("hasBackAction"), true}}, {}}; });

  // The top-level routes, above the shell.
  const int directChat = add(
      QStringLiteral("/direct-messages/:chatId/:userId"), QStringLiteral("/chat"), QStringLiteral("chat/view/Chat.qml"),
      PageTransition::platform, [](const Args& a) {
        // Wide windows show the chat beside the list instead.
        if (a.windowWidth > 1024) return Built{kEmptyBox, {}, {}};
        QVariantMap p = conversationIds(a.extra);
        p[QStringLiteral("chatId")] = integerParam(a.params, QStringLiteral("chatId"));
        // The one-to-one chat holds both users; the self chat only the own id.
        const qint64 userId = integerParam(a.params, QStringLiteral("userId"));
        QVariantList userIds{userId};
        // With own id 7, partner 9 gives [7, 9] and the self chat gives [7]. When the own id is
        // not known yet, the list holds just the path's id.
        if (a.selfUserId && *a.selfUserId != userId) userIds.prepend(*a.selfUserId);
        p[QStringLiteral("userIds")] = userIds;
        return Built{{}, p, {}};
      });
  const int groupChat = add(
      QStringLiteral("/group-chat/:chatId/:userIds"), QStringLiteral("/group-chat"),
      QStringLiteral("chat/view/Chat.qml"), PageTransition::platform, [](const Args& a) {
        QVariantMap p = conversationIds(a.extra);
        p[QStringLiteral("chatId")] = integerParam(a.params, QStringLiteral("chatId"));
        QVariantList ids;
        const QStringList pieces =
            a.params.value(QStringLiteral("userIds")).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
        // The parameter is already percent-decoded here, so "7%2C8" and "7,8" both give two ids.
        // Empty pieces are skipped, but one bad id refuses the whole route.
        for (const QString& piece : pieces) {
          const auto id = parseDecimalInteger(piece);
          if (!id) throw RouteRefused(("user id is not a decimal integer: " + piece).toStdString());
          ids.append(*id);
        }
        p[QStringLiteral("userIds")] = ids;
        return Built{{}, p, {}};
      });
  // The narrow one-to-one header opens the partner's information from "/chat" too.
  auto chatInfo = [](const Args&) { return Built{{}, {{QStringLiteral("isChannel"), false}}, {}}; };
  // Shares the name "chat-info" with the group route below. byName tells them apart by whether
  // userId or userIds was given.
  add(QStringLiteral("/direct-messages/:chatId/:userId/chat_info"), QStringLiteral("chat-info"),
      QStringLiteral("info/view/InfoPage.qml"), PageTransition::platform, chatInfo, directChat);
  add(QStringLiteral("/group-chat/:chatId/:userIds/chat_info"), QStringLiteral("chat-info"),
      QStringLiteral("info/view/InfoPage.qml"), PageTransition::platform, chatInfo, groupChat);

  auto channelChat = [](bool withTopic) {
    return [withTopic](const Args& a) {
      QVariantMap p = conversationIds(a.extra);
      p[QStringLiteral("chatId")] = integerParam(a.params, QStringLiteral("chatId"));
      p[QStringLiteral("channelId")] = integerParam(a.params, QStringLiteral("channelId"));
      // The topic-less page gets topicName as an explicit null instead of lacking the property;
      // both routes load the same screen.
      p[QStringLiteral("topicName")] = withTopic ? a.params.value(QStringLiteral("topicName")) : QVariant();
      return Built{{}, p, {}};
    };
  };
  auto channelInfo = [](const Args&) { return Built{{}, {{QStringLiteral("isChannel"), true}}, {}}; };
  // Reached without a member, the page looks the user up by the path's id.
  auto memberDetails = [](const Args& a) {
    const qint64 userId = integerParam(a.params, QStringLiteral("userId"));
    if (!a.extra.isValid() || a.extra.isNull()) {
      return Built{{}, {{QStringLiteral("userId"), userId}, {QStringLiteral("member"), QVariant()}}, {}};
    }
    // The type must be exactly DmUserEntity. A map with the same fields is refused, because the
    // extra is handed to the page unconverted.
    if (a.extra.typeId() != qMetaTypeId<DmUserEntity>()) throw RouteRefused("the extra must be a direct-message user");
    return Built{{}, {{QStringLiteral("userId"), userId}, {QStringLiteral("member"), a.extra}}, {}};
  };
  const int channel =
      add(QStringLiteral("/channels/:chatId/:channelId"), QStringLiteral("/channel-chat"),
          QStringLiteral("channel_chat/view/ChannelChat.qml"), PageTransition::none, channelChat(false));
  // The channel's info also opens from a channel without a topic.
  const int channelInfoNoTopic = add(QStringLiteral("/channels/:chatId/:channelId/channel_info"),
                                     QStringLiteral("channel-info"), QStringLiteral("info/view/InfoPage.qml"),
                                     PageTransition::platform, channelInfo, channel);
  add(QStringLiteral("/channels/:chatId/:channelId/channel_info/member/:userId"), QStringLiteral("channel-info-member"),
      QStringLiteral("info/view/ChannelMemberDetailsPage.qml"), PageTransition::platform, memberDetails,
      channelInfoNoTopic);
  // Has to come after the channel_info route: both patterns have four segments and the first match
  // wins, so in front of it this one would take "channel_info" as a topic name. It has no parent,
  // so go to a topic does not put the channel page underneath.
  const int topic =
      add(QStringLiteral("/channels/:chatId/:channelId/:topicName"), QStringLiteral("/channel-chat/topic"),
          QStringLiteral("channel_chat/view/ChannelChat.qml"), PageTransition::platform, channelChat(true));
  const int topicInfo = add(QStringLiteral("/channels/:chatId/:channelId/:topicName/channel_info"),
                            QStringLiteral("channel-info"), QStringLiteral("info/view/InfoPage.qml"),
                            PageTransition::platform, channelInfo, topic);
  // The parent links give three pages on go: the topic, its info page and the member page, so pop
  // leads back through them.
  add(QStringLiteral("/channels/:chatId/:channelId/:topicName/channel_info/member/:userId"),
      QStringLiteral("channel-info-member"), QStringLiteral("info/view/ChannelMemberDetailsPage.qml"),
      PageTransition::platform, memberDetails, topicInfo);

  add(QStringLiteral("/all-services"), QStringLiteral("/all-services"),
      QStringLiteral("korvane_services/view/AllServicesPage.qml"), PageTransition::platform, none);
  add(QStringLiteral("/"), QStringLiteral("/"), QStringLiteral("splash/view/Splash.qml"), PageTransition::fade, none);
  add(QStringLiteral("/paste-base-url"), QStringLiteral("/paste-base-url"),
      QStringLiteral("authentication/view/PasteBaseUrl.qml"), PageTransition::platform, none);
  const int auth = add(QStringLiteral("/auth"), QStringLiteral("/auth"), QStringLiteral("authentication/view/Auth.qml"),
                       PageTransition::fade, none);
  // Marks the route for redirect(), which compares it as a prefix of the requested location.
  routes_[auth].authRedirect = true;
  // With "/auth" as parent, go("/auth/paste-token") puts the login page underneath and pop returns
  // to it.
  const int pasteToken =
      add(QStringLiteral("/auth/paste-token"), QStringLiteral("/paste-token"),
          QStringLiteral("authentication/view/PasteCodeView.qml"), PageTransition::platform, none, auth);
  routes_[pasteToken].authRedirect = true;
  add(QStringLiteral("/image-full-screen"), QStringLiteral("/image-full-screen"),
      QStringLiteral("media/view/ImageFullScreen.qml"), PageTransition::fade, [](const Args& a) {
        // The extra is required here: an invalid QVariant also fails this test, so the page cannot
        // be opened from a bare path.
        if (a.extra.typeId() != QMetaType::QVariantMap) throw RouteRefused("the extra must be a map");
        const QVariantMap extra = a.extra.toMap();
        const QVariant bytes = extra.value(QStringLiteral("bytes"));
        // Absent or null bytes are fine and are passed on as they are; data of another type is
        // refused.
        if (bytes.isValid() && !bytes.isNull() && bytes.typeId() != QMetaType::QByteArray) {
          throw RouteRefused("\"bytes\" must be a byte array");
        }
        return Built{{},
                     {{QStringLiteral("imageUrl"), extra.value(QStringLiteral("imageUrl")).toString()},
                      {QStringLiteral("bytes"), bytes},
                      {QStringLiteral("fileName"), extra.value(QStringLiteral("fileName")).toString()},
                      {QStringLiteral("downloadHref"), extra.value(QStringLiteral("downloadHref")).toString()}},
                     {}};
      });
  add(QStringLiteral("/video-full-screen"), QStringLiteral("/video-full-screen"),
      QStringLiteral("media/view/AuthorizedVideoFullScreenPage.qml"), PageTransition::fade, [](const Args& a) {
        QString fileUrl;
        if (a.extra.isValid() && !a.extra.isNull()) {
          if (a.extra.typeId() != QMetaType::QVariantMap) throw RouteRefused("the extra must be a map");
          fileUrl = a.extra.toMap().value(QStringLiteral("fileUrl")).toString().trimmed();
        }
        // The key comes from the content instead of the counter, so push can tell whether the same
        // video is already on top. Without an extra the key is just "video:".
        return Built{{}, {{QStringLiteral("fileUrl"), fileUrl}}, QStringLiteral("video:") + fileUrl};
      });
  add(QStringLiteral("/call"), QStringLiteral("/call"), QStringLiteral("call/view/CallWebViewPage.qml"),
      PageTransition::platform, [](const Args& a) {
        const bool text = a.extra.typeId() == QMetaType::QString;
        // A missing or empty call address shows the empty box instead of refusing the navigation.
        if (!text || a.extra.toString().isEmpty()) return Built{kEmptyBox, {}, {}};
        return Built{{}, {{QStringLiteral("callUrl"), a.extra.toString()}}, {}};
      });
  add(QStringLiteral("/force-update"), QStringLiteral("/force-update"), QStringLiteral("update/view/UpdateForce.qml"),
      PageTransition::platform, none);
  add(QStringLiteral("/theme-settings"), QStringLiteral("/theme-settings"),
      QStringLiteral("theme/view/ThemeSettings.qml"), PageTransition::platform, none);
  add(QStringLiteral("/log-console"), QStringLiteral("/log-console"), QStringLiteral("logs/view/LogConsole.qml"),
      PageTransition::platform, none);
  add(QStringLiteral("/starred"), QStringLiteral("/starred"), QStringLiteral("activity/view/Starred.qml"),
      PageTransition::platform, none);
  add(QStringLiteral("/mentions"), QStringLiteral("/mentions"), QStringLiteral("activity/view/Mentions.qml"),
      PageTransition::platform, none);
  add(QStringLiteral("/reactions"), QStringLiteral("/reactions"), QStringLiteral("activity/view/Reactions.qml"),
      PageTransition::platform, none);
  add(QStringLiteral("/drafts"), QStringLiteral("/drafts"), QStringLiteral("drafts/view/Drafts.qml"),
      PageTransition::platform, none);
  add(QStringLiteral("/logs"), QStringLiteral("/logs"), QStringLiteral("logs/view/Logs.qml"), PageTransition::platform,
      none);
  // For development: the shared components on one page.
  add(QStringLiteral("/component-gallery"), QStringLiteral("/component-gallery"),
      QStringLiteral("app/view/gallery/ComponentGallery.qml"), PageTransition::platform, none);

  // The holders each screen is given: screen property → holder (see Holders).
  const QString authHolder = QStringLiteral("authCubit");
  const QString organizationsHolder = QStringLiteral("organizationsCubit");
  giveHolders(QStringLiteral("/"), {{QStringLiteral("organizations"), organizationsHolder}});
  giveHolders(QStringLiteral("/paste-base-url"), {{QStringLiteral("auth"), authHolder}});
  giveHolders(QStringLiteral("/auth"),
              {{QStringLiteral("auth"), authHolder}, {QStringLiteral("organizations"), organizationsHolder}});
  giveHolders(QStringLiteral("/auth/paste-token"), {{QStringLiteral("auth"), authHolder}});
  giveHolders(QStringLiteral("/theme-settings"), {{QStringLiteral("themeCubit"), QStringLiteral("themeCubit")}});
}

// Looks up by pattern, not by name, as some names are shared by several routes. The map is
// assigned, not merged, so a second call for a pattern replaces the first, and an unknown pattern
// changes nothing. It must run after the routes are added.
void AppRouter::giveHolders(const QString& pattern, const QVariantMap& holders) {
  for (RouteDef& def : routes_) {
    if (def.pattern == pattern) def.holders = holders;
  }
}

std::optional<RouteMatch> AppRouter::matchRoutes(const QStringList& segments, const QVariant& extra) const {
  for (std::size_t i = 0; i < routes_.size(); ++i) {
    const RouteDef& def = routes_[i];
    // Counts must be equal, so a longer path never matches a shorter pattern by its beginning.
    if (def.segments.size() != segments.size()) continue;
    Args args{{}, extra, windowWidth_, selfUserId_ ? selfUserId_() : std::nullopt};
    bool matches = true;
    for (qsizetype s = 0; s < segments.size() && matches; ++s) {
      const QString& want = def.segments[s];
      if (want.startsWith(QLatin1Char(':'))) {
        // Decoding happens after the path was split, so "a%2Fb" becomes the topic "a/b" without
        // turning into two segments. Literal segments are compared in their encoded form.
        args.params[want.mid(1)] = QUrl::fromPercentEncoding(segments[s].toUtf8());
      } else {
        matches = want == segments[s];
      }
    }
    if (!matches) continue;

    RouteMatch result;
    result.branch = def.branch;
    const QString location = QLatin1Char('/') + segments.join(QLatin1Char('/'));
    // Parents first; each is built from the part of the location it covers.
    std::vector<int> chain;
    // Walks from the matched route up to its topmost parent, putting each in front. For
    // "/group-chat/5/7,8/chat_info" the chain is the group chat, then its info page.
    for (int at = static_cast<int>(i); at >= 0; at = routes_[at].parent) chain.insert(chain.begin(), at);
    for (int at : chain) {
      const RouteDef& step = routes_[at];
      // The parent's own segment count cuts the location: in that example the group chat has three
      // segments and gets "/group-chat/5/7,8".
      const QString stepLocation =
          QLatin1Char('/') + QStringList(segments.mid(0, step.segments.size())).join(QLatin1Char('/'));
      // Only the target gets the extra.
      Args stepArgs{args.params, at == static_cast<int>(i) ? extra : QVariant(), windowWidth_, args.selfUserId};
      // A parent that refuses its parameters throws from here too, so a bad id in the path refuses
      // the target as well.
      result.pages.push_back(makePage(step, stepLocation, stepArgs));
    }
    return result;
  }
  return std::nullopt;
}

RoutePage AppRouter::makePage(const RouteDef& def, const QString& location, const Args& args) const {
  const Built built = def.build(args);
  RoutePage page;
  page.name = def.name;
  page.location = location;
  // A builder may choose another screen depending on its arguments, such as the empty box;
  // otherwise the table's screen is used.
  page.screen = screenUrl(built.screen.isEmpty() ? def.screen : built.screen);
  page.properties = built.properties;
  page.holders = def.holders;
  page.pageKey = built.pageKey;
  page.transition = def.transition;
  page.branch = def.branch;
  return page;
}

RouteMatch AppRouter::match(const QString& location, const QVariant& extra) const {
  const QString path = location.section(QLatin1Char('?'), 0, 0);
  // The part after "?" is ignored for matching and reaches neither the parameters nor the page's
  // location.
  auto found = matchRoutes(rawSegments(path), plainExtra(extra));
  if (!found) throw RouteRefused(("no route for " + location).toStdString());
  return *found;
}

QString AppRouter::redirect(const QString& location) const {
  const QString path = location.section(QLatin1Char('?'), 0, 0);
  const QStringList segments = rawSegments(path);
  for (const RouteDef& def : routes_) {
    if (!def.authRedirect || def.segments.size() > segments.size()) continue;
    // Compares leading segments, so an authorized user asking for anything below "/auth" lands on
    // "/messenger" too. As long as no authorization check is set, nothing is redirected.
    if (segments.mid(0, def.segments.size()) == def.segments && isAuthorized_ && isAuthorized_()) {
      return QStringLiteral("/messenger");
    }
  }
  return location;
}

const AppRouter::RouteDef* AppRouter::byName(const QString& name, const QVariantMap& params) const {
  // Among routes of one name, the one with the most parameters that are all given.
  const RouteDef* best = nullptr;
  // Starting at -1 lets a route without parameters (count 0) win.
  int bestCount = -1;
  bool known = false;
  for (const RouteDef& def : routes_) {
    if (def.name != name) continue;
    known = true;
    bool complete = true;
    int count = 0;
    for (const QString& s : def.segments) {
      if (!s.startsWith(QLatin1Char(':'))) continue;
      ++count;
      const QVariant value = params.value(s.mid(1));
      complete = complete && value.isValid() && !value.isNull();
    }
    // For "channel-info", chatId and channelId alone select the two-parameter route; adding
    // topicName makes the three-parameter one win. On a tie the earlier route in the table stays.
    if (complete && count > bestCount) {
      best = &def;
      bestCount = count;
    }
  }
  // The two errors are kept apart so the log shows whether the name is unknown or the parameters
  // are incomplete.
  if (!known) throw RouteRefused(("no route named " + name).toStdString());
  if (!best) throw RouteRefused(("missing parameters for " + name).toStdString());
  return best;
}

QString AppRouter::namedLocation(const QString& name, const QVariantMap& params) const {
  const RouteDef* def = byName(name, params);
  QStringList out;
  for (const QString& s : def->segments) {
    if (!s.startsWith(QLatin1Char(':'))) {
      out.append(s);
      continue;
    }
    const QString key = s.mid(1);
    const QVariant value = params.value(key);
    if (!value.isValid() || value.isNull()) {
      throw RouteRefused(QStringLiteral("missing parameter %1 of %2").arg(key, name).toStdString());
    }
    // An empty segment drops out of the path and would match a shorter route.
    if (value.toString().isEmpty()) {
      throw RouteRefused(QStringLiteral("empty parameter %1 of %2").arg(key, name).toStdString());
    }
    // The "/channel-chat/topic" route with ids 5 and 6 and topic "a b" gives
    // "/channels/5/6/a%20b". Surplus parameters are ignored.
    out.append(encodeParam(value.toString()));
  }
  return QLatin1Char('/') + out.join(QLatin1Char('/'));
}

// The counter gives two pages of the same route different keys, such as "/chat#7" and "/chat#8",
// so the stack comparison does not take one for the other.
QString AppRouter::nextKey(const QString& name) const { return name + QLatin1Char('#') + QString::number(++keyCounter_); }

RoutePage AppRouter::shellPage() const {
  RoutePage page;
  page.name = kShellName;
  page.location = location();
  page.screen = screenUrl(QStringLiteral("app/view/ScaffoldWithNestedNavigation.qml"));
  // The fixed key is how the router recognizes the shell at the bottom of root_, and what lets
  // setRoot keep it.
  page.pageKey = kShellName;
  return page;
}

bool AppRouter::refuse(const char* operation, const QString& target, const std::exception& error) {
  logRouteRefused(QString::fromLatin1(operation), target, QString::fromUtf8(error.what()));
  // Returning false here lets callers log and fail in one statement. The text is read as UTF-8
  // because toStdString wrote it that way.
  return false;
}

bool AppRouter::go(const QString& location, const QVariant& extra) {
  try {
    const QString target = redirect(location);
    // The extra was meant for the requested page, so a redirected target does not get it.
    RouteMatch m = match(target, target == location ? extra : QVariant());
    if (m.branch >= 0) {
      // Keys set by a builder are kept; pages without one get a fresh key.
      for (RoutePage& page : m.pages) page.pageKey = page.pageKey.isEmpty() ? nextKey(page.name) : page.pageKey;
      // The shell stays when it is already the bottom page; other branches keep their pages.
      const bool shellShown = !root_.empty() && root_.front().pageKey == kShellName;
      std::vector<RoutePage> branchPages = m.pages;
      const auto& current = branches_[m.branch];
      const bool sameBranchRoot = !current.empty() && current.front().name == branchPages.front().name;
      // Reuses the page already at the bottom of the branch, with its key, so setBranch can keep
      // it and the view is not made again. With pages [messenger, x], going to "/messenger" just
      // drops x.
      if (sameBranchRoot) branchPages.front() = current.front();
      // The branch is prepared before the root stack changes, so the target page is in place by
      // the time pages above the shell are removed.
      setBranch(m.branch, branchPages, sameBranchRoot ? 1 : 0, QStringLiteral("replace"));
      setCurrentBranch(m.branch);
      if (shellShown) {
        // Only the shell remains, so whatever covered the branches is closed.
        setRoot({root_.front()}, 1, QStringLiteral("pop"));
      } else {
        setRoot({shellPage()}, 0, QStringLiteral("replace"));
      }
    } else {
      // Outside the branches the whole root stack is replaced, shell included. The branch stacks
      // themselves are left alone, and goBranch can still show their pages.
      for (RoutePage& page : m.pages) page.pageKey = page.pageKey.isEmpty() ? nextKey(page.name) : page.pageKey;
      setRoot(std::move(m.pages), 0, QStringLiteral("replace"));
    }
    Q_EMIT locationChanged();
    return true;
  } catch (const std::exception& e) {
    return refuse("go", location, e);
  }
}

bool AppRouter::goNamed(const QString& name, const QVariantMap& params, const QVariant& extra) {
  try {
    // Only namedLocation can throw a refusal to this level. go catches and logs its own, so each
    // failure is logged once.
    return go(namedLocation(name, params), extra);
  } catch (const std::exception& e) {
    return refuse("go", name, e);
  }
}

bool AppRouter::push(const QString& location, const QVariant& extra) {
  try {
    const QString target = redirect(location);
    RouteMatch m = match(target, target == location ? extra : QVariant());
    // Only the target page is pushed. Parents are built during the match, and may refuse it, but
    // do not enter the stack.
    RoutePage page = m.pages.back();
    if (m.branch >= 0) {
      page.pageKey = nextKey(page.name);
      const bool shellShown = !root_.empty() && root_.front().pageKey == kShellName;
      // A branch page is shown inside the shell, so without one go has to set up both.
      if (!shellShown) return go(target, extra);
      std::vector<RoutePage> pages = branches_[m.branch];
      pages.push_back(page);
      // Keeping all but the last page makes the signal carry just the new one.
      setBranch(m.branch, pages, static_cast<int>(pages.size()) - 1, QStringLiteral("push"));
      setCurrentBranch(m.branch);
      // Pages above the shell would hide the page just pushed, so they are removed.
      if (root_.size() > 1) setRoot({root_.front()}, 1, QStringLiteral("pop"));
    } else if (!page.pageKey.isEmpty()) {
      // A page with its own key (a video): the same one stays, another replaces it.
      if (!root_.empty() && root_.back().pageKey == page.pageKey) return true;
      std::vector<RoutePage> pages = root_;
      // With "video:a" on top, "video:b" takes its place instead of stacking, since both pages
      // have the same route name. Above any other page it is pushed.
      const bool replaceTop = !pages.empty() && pages.back().name == page.name;
      if (replaceTop) pages.pop_back();
      pages.push_back(page);
      setRoot(pages, static_cast<int>(pages.size()) - 1, replaceTop ? QStringLiteral("replace") : QStringLiteral("push"));
    } else {
      // A new key each time means that pushing one location twice gives two separate pages.
      page.pageKey = nextKey(page.name);
      std::vector<RoutePage> pages = root_;
      pages.push_back(page);
      setRoot(pages, static_cast<int>(pages.size()) - 1, QStringLiteral("push"));
    }
    Q_EMIT locationChanged();
    return true;
  } catch (const std::exception& e) {
    return refuse("push", location, e);
  }
}

bool AppRouter::pushNamed(const QString& name, const QVariantMap& params, const QVariant& extra) {
  try {
    return push(namedLocation(name, params), extra);
  } catch (const std::exception& e) {
    return refuse("push", name, e);
  }
}

bool AppRouter::replace(const QString& location, const QVariant& extra) {
  try {
    const QString target = redirect(location);
    RouteMatch m = match(target, target == location ? extra : QVariant());
    // Branch routes and a lone bottom page are pushed instead.
    if (m.branch >= 0 || root_.size() < 2) return push(location, extra);
    RoutePage page = m.pages.back();
    page.pageKey = nextKey(page.name);
    std::vector<RoutePage> pages = root_;
    // Only the top page is exchanged; those below keep their keys and therefore stay alive in the
    // view.
    pages.back() = page;
    setRoot(pages, static_cast<int>(pages.size()) - 1, QStringLiteral("replace"));
    Q_EMIT locationChanged();
    return true;
  } catch (const std::exception& e) {
    return refuse("replace", location, e);
  }
}

bool AppRouter::replaceNamed(const QString& name, const QVariantMap& params, const QVariant& extra) {
  try {
    return replace(namedLocation(name, params), extra);
  } catch (const std::exception& e) {
    return refuse("replace", name, e);
  }
}

bool AppRouter::canPop() const {
  // Pages above the shell are popped first. A single root page that is not the shell cannot be
  // popped, so the stack never becomes empty this way.
  if (root_.size() > 1) return true;
  const bool shellShown = !root_.empty() && root_.front().pageKey == kShellName;
  return shellShown && branches_[currentBranch_].size() > 1;
}

void AppRouter::pop() {
  if (root_.size() > 1) {
    std::vector<RoutePage> pages = root_;
    pages.pop_back();
    // After pop_back the size is the number of pages left, so everything remaining is kept and
    // nothing is added.
    setRoot(pages, static_cast<int>(pages.size()), QStringLiteral("pop"));
  } else if (canPop()) {
    std::vector<RoutePage> pages = branches_[currentBranch_];
    pages.pop_back();
    setBranch(currentBranch_, pages, static_cast<int>(pages.size()), QStringLiteral("pop"));
  } else {
    // Nothing was removed, so no locationChanged either.
    return;
  }
  Q_EMIT locationChanged();
}

void AppRouter::popProfileBranch() {
  auto& pages = branches_[4];
  // Works on the profile branch whatever is currently shown, and leaves its bottom page in place.
  if (pages.size() < 2) return;
  std::vector<RoutePage> rest(pages.begin(), pages.end() - 1);
  setBranch(4, rest, static_cast<int>(rest.size()), QStringLiteral("pop"));
  Q_EMIT locationChanged();
}

void AppRouter::goBranch(int index) {
  if (index < 0 || index >= kBranchCount) return;
  // An untouched branch has no pages yet, so go opens its first one and emits locationChanged
  // itself. A visited branch returns with its stack as it was left.
  if (branches_[index].empty()) {
    // The order must match the indexes given to branch() in buildTable.
    static const char* const first[] = {"/my-activity", "/messenger", "/calendar", "/mail", "/profile"};
    go(QString::fromLatin1(first[index]));
    return;
  }
  // The root stack is not touched here, so a page above the shell stays on top.
  setCurrentBranch(index);
  Q_EMIT locationChanged();
}

// The width is read when a route is built; pages already in a stack are not rebuilt when it
// changes.
void AppRouter::setWindowWidth(qreal width) { windowWidth_ = width; }

void AppRouter::setRoot(std::vector<RoutePage> pages, int keep, const QString& operation) {
  // A copy, because the log lines below still need the old names after root_ has been overwritten.
  const std::vector<RoutePage> old = root_;
  // The caller's keep is only an upper limit; the loop lowers it until the last kept page has the
  // same key in both stacks. From [shell, A, B] to [shell, A, C] with keep 2, the view keeps two
  // pages and gets C as the only added one.
  keep = std::min<int>(keep, static_cast<int>(old.size()));
  // Keep what is the same page in both.
  while (keep > 0 && (keep > static_cast<int>(pages.size()) || old[keep - 1].pageKey != pages[keep - 1].pageKey)) --keep;
  root_ = std::move(pages);
  QVariantList added;
  for (std::size_t i = keep; i < root_.size(); ++i) added.append(root_[i].toVariant());
  for (std::size_t i = old.size(); i > static_cast<std::size_t>(keep); --i) {
    // Removals are logged from the top down. In a "pop" only the topmost page counts as popped;
    // others closed along with it are logged as removed.
    const bool popped = operation == QStringLiteral("pop") && i == old.size();
    logRouteChange(popped ? QStringLiteral("pop") : QStringLiteral("remove"), old[i - 1].name);
  }
  for (std::size_t i = keep; i < root_.size(); ++i) {
    // Only the first new page counts as the replacement, and only if there was something to
    // replace; further ones are logged as pushes.
    const bool replaced = operation == QStringLiteral("replace") && i == static_cast<std::size_t>(keep) && !old.empty();
    logRouteChange(replaced ? QStringLiteral("replace") : QStringLiteral("push"), root_[i].name,
                   root_[i].properties.isEmpty() ? QVariant() : QVariant(root_[i].properties));
  }
  // Emitted after root_ is updated, so a listener that asks the router back sees the new stack.
  Q_EMIT rootStackChanged(keep, added, operation);
}

void AppRouter::setBranch(int branch, std::vector<RoutePage> pages, int keep, const QString& operation) {
  // A reference to the live stack, unlike the copy in setRoot, so keep must be settled before the
  // assignment below overwrites it. Callers pass pages by value, which keeps their list
  // independent of it.
  const auto& old = branches_[branch];
  keep = std::min<int>(keep, static_cast<int>(old.size()));
  while (keep > 0 && (keep > static_cast<int>(pages.size()) || old[keep - 1].pageKey != pages[keep - 1].pageKey)) --keep;
  branches_[branch] = std::move(pages);
  QVariantList added;
  for (std::size_t i = keep; i < branches_[branch].size(); ++i) added.append(branches_[branch][i].toVariant());
  Q_EMIT branchStackChanged(branch, keep, added, operation);
}

void AppRouter::setCurrentBranch(int index) {
  // Switching to the branch already shown sends no signal.
  if (index == currentBranch_) return;
  currentBranch_ = index;
  Q_EMIT currentBranchChanged();
}

QVariantList AppRouter::rootPageList() const {
  // The splash page never went through setRoot, so its push is logged on the first read while it
  // is still alone. The flag takes the log call's result, so an unsuccessful attempt is repeated
  // on the next read.
  if (!startLogged_ && root_.size() == 1 && root_.front().location == QStringLiteral("/"))
    startLogged_ = logRouteChange(QStringLiteral("push"), root_.front().name);
  QVariantList list;
  for (const RoutePage& page : root_) list.append(page.toVariant());
  return list;
}

QVariantList AppRouter::branchPageList(int index) const {
  QVariantList list;
  // An index from QML may be out of range; it gives an empty list instead of reading past the
  // array.
  if (index < 0 || index >= kBranchCount) return list;
  for (const RoutePage& page : branches_[index]) list.append(page.toVariant());
  return list;
}

QVariantList AppRouter::homeScreens() const {
  try {
    // The match only builds pages and changes no stack, so this can be asked at any time. Taking
    // the screen from the table keeps the answer in step with buildTable.
    const RouteMatch m = match(QStringLiteral("/messenger"), {});
    if (m.pages.empty()) return {};
    return {shellPage().screen, m.pages.front().screen};
  } catch (const std::exception&) {
    return {};
  }
}

QString AppRouter::location() const {
  if (root_.empty()) return QStringLiteral("/");
  // With the shell alone, the visible page is the top of the current branch. Once another page
  // lies above the shell, that page's location is reported instead.
  if (root_.size() == 1 && root_.front().pageKey == kShellName) {
    const auto& pages = branches_[currentBranch_];
    return pages.empty() ? QStringLiteral("/") : pages.back().location;
  }
  return root_.back().location;
}
