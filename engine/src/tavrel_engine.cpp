#include "tavrel_engine.h"
#include "tavrel_app_entry.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QQmlEngine>
#include <QQuickView>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

struct TavrelViewController {
  std::unique_ptr<QQuickView> view;
  std::unique_ptr<QLibrary> library;
  std::vector<std::string> args;
  std::vector<const char*> argv;
};

namespace {

int g_argc = 1;
char g_program[] = "korvane_tavrel";
char* g_argv[] = {g_program, nullptr};

void ensureApplication() {
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX") && ::geteuid() == 0)
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QtWebEngineQuick::initialize();
  QCoreApplication::setOrganizationName(QStringLiteral("Tavrel"));
  QCoreApplication::setApplicationName(QStringLiteral("Tavrel"));
  new QGuiApplication(g_argc, g_argv);
}

QString resolve(const char* path) {
  const QString p = QString::fromUtf8(path ? path : "");
  if (p.isEmpty() || QDir::isAbsolutePath(p)) return p;
  return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(p);
}

}  // namespace

extern "C" {

TavrelViewControllerRef TavrelViewControllerCreate(int width, int height,
                                                   const TavrelEngineProject* project) {
  if (!project || width <= 0 || height <= 0) return nullptr;
  ensureApplication();

  auto controller = std::make_unique<TavrelViewController>();
  for (int i = 0; i < project->entry_argc; ++i)
    controller->args.emplace_back(project->entry_argv[i] ? project->entry_argv[i] : "");
  for (auto& a : controller->args) controller->argv.push_back(a.c_str());
  controller->argv.push_back(nullptr);

  controller->library = std::make_unique<QLibrary>(resolve(project->app_library_path));
  if (!controller->library->load()) {
    qWarning().noquote() << "engine: cannot load the application library:"
                         << controller->library->errorString();
    return nullptr;
  }
  auto entry = reinterpret_cast<TavrelAppEntry>(controller->library->resolve(TAVREL_APP_ENTRY_SYMBOL));
  if (!entry) {
    qWarning() << "engine: the application library has no entry";
    return nullptr;
  }

  controller->view = std::make_unique<QQuickView>();
  controller->view->setResizeMode(QQuickView::SizeRootObjectToView);
  controller->view->resize(width, height);

  const QByteArray assets = resolve(project->assets_path).toUtf8();
  TavrelAppHost host{controller->view->engine(), controller->view.get(), assets.constData(),
                     static_cast<int>(controller->args.size()), controller->argv.data()};
  if (entry(&host) != 0) {
    qWarning() << "engine: the application entry failed";
    return nullptr;
  }
  return controller.release();
}

void TavrelViewControllerDestroy(TavrelViewControllerRef controller) {
  if (!controller) return;
  controller->view.reset();
  delete controller;  // the library stays loaded: Qt may still hold its metatypes
}

void TavrelViewControllerShow(TavrelViewControllerRef controller) {
  if (controller && controller->view) controller->view->show();
}

int TavrelEngineRunLoop(void) {
  if (!QCoreApplication::instance()) return 1;
  return QCoreApplication::exec();
}

}  // extern "C"
