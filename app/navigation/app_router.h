#pragma once

// The one router: the route table, the root page stack and the five branch
// stacks of the shell. Views mirror the stacks in StackViews.

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

enum class PageTransition { platform, fade, none };

// One page of a stack: the screen and the arguments it is built with.
struct RoutePage {
  QString name;
  QString location;
  QUrl screen;
  QVariantMap properties;
  // Screen properties filled from the application's holders: property name → holder name.
  QVariantMap holders;
  QString pageKey;
  PageTransition transition = PageTransition::platform;
  int branch = -1;  // the shell branch; -1 on the root stack

  QVariantMap toVariant() const;
};

// A navigation request that cannot be built: unknown location or name,
// a parameter that is not a decimal integer, an extra of the wrong kind.
class RouteRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a route builds: the screen (the route's own unless replaced), its
// arguments and, for the video page, a fixed key.
struct RouteBuilt {
  QString screen;
  QVariantMap properties;
  QString pageKey;
};

// A location matched to its routes: the parent pages first, the target last.
struct RouteMatch {
  std::vector<RoutePage> pages;
  int branch = -1;
};

class AppRouter : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Router)
  QML_SINGLETON
  Q_PROPERTY(bool canPop READ canPop NOTIFY locationChanged)
  Q_PROPERTY(int currentBranch READ currentBranch NOTIFY currentBranchChanged)
  Q_PROPERTY(QString location READ location NOTIFY locationChanged)

 public:
  static constexpr int kBranchCount = 5;
  static inline const QString kShellName = QStringLiteral("ScaffoldWithNestedNavigation");

  // No default: QML must take the shared instance from `create`, not construct its own.
  explicit AppRouter(QObject* parent);
  ~AppRouter() override;

  // The application's router, made at first use; starts at "/". Its
  // authorization check asks the sign-in holder in the container.
  static AppRouter* router();
  static AppRouter* create(QQmlEngine*, QJSEngine*);

  // Replaces the stack with the location's pages. False (logged) when refused.
  Q_INVOKABLE bool go(const QString& location, const QVariant& extra = {});
  Q_INVOKABLE bool goNamed(const QString& name, const QVariantMap& params = {}, const QVariant& extra = {});
  // Puts the location's page on top (on its branch for a branch route).
  Q_INVOKABLE bool push(const QString& location, const QVariant& extra = {});
  Q_INVOKABLE bool pushNamed(const QString& name, const QVariantMap& params = {}, const QVariant& extra = {});
  // Puts the location's page in place of the top page of the root stack; a
  // push when the root stack holds only its bottom page.
  Q_INVOKABLE bool replace(const QString& location, const QVariant& extra = {});
  Q_INVOKABLE bool replaceNamed(const QString& name, const QVariantMap& params = {}, const QVariant& extra = {});
  bool canPop() const;
  Q_INVOKABLE void pop();
  // The shell's own branch switch: shows the branch at the location it had.
  Q_INVOKABLE void goBranch(int index);
  // The profile page's back action: pops the profile branch when it can.
  Q_INVOKABLE void popProfileBranch();
  // The window width decides the direct-message route.
  Q_INVOKABLE void setWindowWidth(qreal width);
  qreal windowWidth() const { return windowWidth_; }

  // The location of a named route with its parameters (percent-encoded).
  QString namedLocation(const QString& name, const QVariantMap& params) const;
  // Throws RouteRefused.
  RouteMatch match(const QString& location, const QVariant& extra) const;

  const std::vector<RoutePage>& rootPages() const { return root_; }
  const std::vector<RoutePage>& branchPages(int index) const { return branches_.at(index); }
  Q_INVOKABLE QVariantList rootPageList() const;
  Q_INVOKABLE QVariantList branchPageList(int index) const;
  // The screens "/messenger" shows from the splash: the shell and the branch's first page.
  Q_INVOKABLE QVariantList homeScreens() const;
  int currentBranch() const { return currentBranch_; }
  QString location() const;

  // Whether the selected organization is signed in (for the "/auth" redirect);
  // a router without one never redirects.
  void setAuthorizationCheck(std::function<bool()> check) { isAuthorized_ = std::move(check); }
  // The signed-in user's id, which the direct-message route adds to its members.
  void setSelfUserId(std::function<std::optional<qint64>()> selfId) { selfUserId_ = std::move(selfId); }

 Q_SIGNALS:
  // The stack keeps its first `keep` pages and gets `added` on top; `operation`
  // ("push", "pop", "replace") picks the transition.
  void rootStackChanged(int keep, const QVariantList& added, const QString& operation);
  void branchStackChanged(int branch, int keep, const QVariantList& added, const QString& operation);
  void currentBranchChanged();
  void locationChanged();

 private:
  struct Args {
    QVariantMap params;
    QVariant extra;
    qreal windowWidth = 0;
    std::optional<qint64> selfUserId;
  };
  struct RouteDef {
    QString pattern;
    QString name;
    QString screen;
    PageTransition transition = PageTransition::platform;
    int parent = -1;
    int branch = -1;
    bool authRedirect = false;
    std::function<RouteBuilt(const Args&)> build;
    QStringList segments;
    QVariantMap holders;
  };

  void buildTable();
  void giveHolders(const QString& pattern, const QVariantMap& holders);
  std::optional<RouteMatch> matchRoutes(const QStringList& segments, const QVariant& extra) const;
  RoutePage makePage(const RouteDef& def, const QString& location, const Args& args) const;
  const RouteDef* byName(const QString& name, const QVariantMap& params) const;
  QString redirect(const QString& location) const;
  bool refuse(const char* operation, const QString& target, const std::exception& error);
  void setRoot(std::vector<RoutePage> pages, int keep, const QString& operation);
  void setBranch(int branch, std::vector<RoutePage> pages, int keep, const QString& operation);
  void setCurrentBranch(int index);
  RoutePage shellPage() const;
  QString nextKey(const QString& name) const;

  std::vector<RouteDef> routes_;
  std::vector<RoutePage> root_;
  std::array<std::vector<RoutePage>, kBranchCount> branches_;
  int currentBranch_ = 0;
  qreal windowWidth_ = 1280;
  std::function<bool()> isAuthorized_;
  std::function<std::optional<qint64>()> selfUserId_;
  mutable quint64 keyCounter_ = 0;
  // The start page is logged when the root stack first shows it.
  mutable bool startLogged_ = false;
};

Q_DECLARE_METATYPE(PageTransition)
