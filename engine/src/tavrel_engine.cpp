#include "tavrel_engine.h"
#include "tavrel_app_entry.h"
#include "tavrel_engine_qt.h"
#include "tavrel_plugin_registrar.h"
#include "web_engine_setup.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QLibrary>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>
#include <QTimer>

#if defined(_WIN32)
#  include <windows.h>
#  include <shellscalingapi.h>
#else
#  include <unistd.h>
#endif

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

struct TavrelPluginRegistrar {
  std::string name;
  TavrelTopLevelMessageDelegate delegate = nullptr;
  void* userData = nullptr;
};

struct TavrelEngine {
  std::unique_ptr<QLibrary> library;
  TavrelAppShutdown shutdown = nullptr;
  std::vector<std::unique_ptr<TavrelPluginRegistrar>> registrars;
  QPointer<QQuickView> view;
  // Lives on the UI thread: frame reports from the render thread are queued to it.
  std::unique_ptr<QObject> context = std::make_unique<QObject>();
  TavrelNextFrameCallback nextFrame = nullptr;
  void* nextFrameData = nullptr;

  void reportFrame() {
    TavrelNextFrameCallback callback = nextFrame;
    if (!callback) return;
    nextFrame = nullptr;
    callback(nextFrameData);
  }
};

struct TavrelView {
  std::unique_ptr<QQuickView> window;
};

struct TavrelViewController {
  TavrelEngine engine;
  TavrelView view;
  std::vector<std::string> args;
  std::vector<const char*> argv;
};

namespace {

// The process's own arguments when the program handed them over, so Qt's
// options (-platform, --style, ...) reach the application object.
int g_argc = 1;
char g_program[] = "korvane_tavrel";
char* g_defaultArgv[] = {g_program, nullptr};
char** g_argv = g_defaultArgv;

// The scene graph's atlas for small pictures (avatars, icons) is by default the
// screen's size rounded up to powers of two, 2048x1024 on a 1600x900 screen: 8 MB,
// which a software rasterizer keeps whole in the process's memory. A quarter of it
// holds a chat list's and a conversation's small pictures; larger ones, and any past
// a full atlas, get textures of their own. Sizes given in the environment stay.
void limitTextureAtlas() {
  if (qEnvironmentVariableIsEmpty("QSG_ATLAS_WIDTH")) qputenv("QSG_ATLAS_WIDTH", "1024");
  if (qEnvironmentVariableIsEmpty("QSG_ATLAS_HEIGHT")) qputenv("QSG_ATLAS_HEIGHT", "512");
}

void ensureApplication() {
  if (QCoreApplication::instance()) return;
#if !defined(_WIN32)
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX") && ::geteuid() == 0)
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
  prepareForWebEngine();
  limitTextureAtlas();
  // No organization name: the folders are ~/.config/Tavrel and the like.
  QCoreApplication::setApplicationName(QStringLiteral("Tavrel"));
  new QGuiApplication(g_argc, g_argv);
  // The desktop entry's name: the window's app id and the launcher's match.
  QGuiApplication::setDesktopFileName(QStringLiteral(TAVREL_DESKTOP_ID));
}

QString resolve(const char* path) {
  const QString p = QDir::fromNativeSeparators(QString::fromUtf8(path ? path : ""));
  if (p.isEmpty() || QDir::isAbsolutePath(p)) return p;
  return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(p);
}

}  // namespace

extern "C" {

void TavrelSetProcessArguments(int argc, char** argv) {
  if (QCoreApplication::instance() || argc < 1 || !argv) return;
  g_argc = argc;
  g_argv = argv;
}

void TavrelEnsureApplication(void) { ensureApplication(); }

TavrelViewControllerRef TavrelViewControllerCreate(int width, int height,
                                                   const TavrelEngineProject* project) {
  if (!project || width <= 0 || height <= 0) return nullptr;
  ensureApplication();

  auto controller = std::make_unique<TavrelViewController>();
  for (int i = 0; i < project->entry_argc; ++i)
    controller->args.emplace_back(project->entry_argv[i] ? project->entry_argv[i] : "");
  for (auto& a : controller->args) controller->argv.push_back(a.c_str());
  controller->argv.push_back(nullptr);

  TavrelEngine& engine = controller->engine;
  engine.library = std::make_unique<QLibrary>(resolve(project->app_library_path));
  if (!engine.library->load()) {
    qWarning().noquote() << "engine: cannot load the application library:"
                         << engine.library->errorString();
    return nullptr;
  }
  auto entry = reinterpret_cast<TavrelAppEntry>(engine.library->resolve(TAVREL_APP_ENTRY_SYMBOL));
  if (!entry) {
    qWarning() << "engine: the application library has no entry";
    return nullptr;
  }

  // The size comes in pixels; Qt lays out in device-independent units.
  auto view = std::make_unique<QQuickView>();
  const qreal ratio = view->screen() ? view->screen()->devicePixelRatio() : 1.0;
  view->setResizeMode(QQuickView::SizeRootObjectToView);
  view->resize(qMax(1, qRound(width / ratio)), qMax(1, qRound(height / ratio)));
  engine.view = view.get();
  controller->view.window = std::move(view);

  const QByteArray assets = resolve(project->assets_path).toUtf8();
  TavrelAppHost host{controller->view.window->engine(), controller->view.window.get(),
                     assets.constData(), static_cast<int>(controller->args.size()),
                     controller->argv.data()};
  engine.shutdown = reinterpret_cast<TavrelAppShutdown>(engine.library->resolve(TAVREL_APP_SHUTDOWN_SYMBOL));
  if (entry(&host) != 0) {
    qWarning() << "engine: the application entry failed";
    return nullptr;
  }

  QObject::connect(engine.view, &QQuickWindow::frameSwapped, engine.context.get(),
                   [e = &engine] { e->reportFrame(); }, Qt::QueuedConnection);
  return controller.release();
}

TavrelEngineRef TavrelViewControllerGetEngine(TavrelViewControllerRef controller) {
  return controller ? &controller->engine : nullptr;
}

TavrelViewRef TavrelViewControllerGetView(TavrelViewControllerRef controller) {
  return controller && controller->view.window ? &controller->view : nullptr;
}

TavrelNativeWindow TavrelViewGetNativeWindow(TavrelViewRef view) {
  if (!view || !view->window) return nullptr;
  return reinterpret_cast<TavrelNativeWindow>(view->window->winId());
}

TavrelPluginRegistrarRef TavrelEngineGetPluginRegistrar(TavrelEngineRef engine,
                                                        const char* plugin_name) {
  if (!engine || !plugin_name) return nullptr;
  for (auto& registrar : engine->registrars)
    if (registrar->name == plugin_name) return registrar.get();
  engine->registrars.push_back(std::make_unique<TavrelPluginRegistrar>());
  engine->registrars.back()->name = plugin_name;
  return engine->registrars.back().get();
}

void TavrelPluginRegistrarSetTopLevelMessageDelegate(TavrelPluginRegistrarRef registrar,
                                                     TavrelTopLevelMessageDelegate delegate,
                                                     void* user_data) {
  if (!registrar) return;
  registrar->delegate = delegate;
  registrar->userData = delegate ? user_data : nullptr;
}

bool TavrelViewControllerHandleTopLevelWindowProc(TavrelViewControllerRef controller,
                                                  TavrelNativeWindow window, uint32_t message,
                                                  uintptr_t wparam, intptr_t lparam,
                                                  intptr_t* result) {
  if (!controller || !result) return false;
  // Qt's own windows get their events from Qt; only plugins look at the host's.
  for (auto& registrar : controller->engine.registrars) {
    if (registrar->delegate &&
        registrar->delegate(window, message, wparam, lparam, registrar->userData, result))
      return true;
  }
  return false;
}

void TavrelEngineReloadSystemFonts(TavrelEngineRef engine) {
  // Qt follows the system's fonts itself; draw again so text takes up the change.
  if (engine && engine->view) engine->view->update();
}

void TavrelEngineSetNextFrameCallback(TavrelEngineRef engine, TavrelNextFrameCallback callback,
                                      void* user_data) {
  if (!engine) return;
  engine->nextFrame = callback;
  engine->nextFrameData = callback ? user_data : nullptr;
}

void TavrelViewControllerForceRedraw(TavrelViewControllerRef controller) {
  if (!controller || !controller->view.window) return;
  QQuickView* view = controller->view.window.get();
  view->update();
  if (view->isExposed()) return;
  // A hidden view draws nothing until it is shown. Once its root view is loaded
  // its scene is complete and its next frame counts as ready; before that the
  // first frame would be an empty window.
  TavrelEngine* engine = &controller->engine;
  if (view->rootObject()) {
    QTimer::singleShot(0, engine->context.get(), [engine] { engine->reportFrame(); });
    return;
  }
  auto loaded = std::make_shared<QMetaObject::Connection>();
  *loaded = QObject::connect(view, &QQuickView::statusChanged, engine->context.get(),
                             [engine, view, loaded](QQuickView::Status status) {
                               if (status != QQuickView::Ready || !view->rootObject()) return;
                               QObject::disconnect(*loaded);
                               engine->reportFrame();
                             });
}

unsigned TavrelGetDpiForMonitor(TavrelMonitor monitor) {
#if defined(_WIN32)
  UINT x = 96, y = 96;
  if (!monitor || FAILED(::GetDpiForMonitor(static_cast<HMONITOR>(monitor), MDT_EFFECTIVE_DPI, &x, &y)))
    return 96;
  return x;
#else
  ensureApplication();
  QScreen* screen = QGuiApplication::primaryScreen();
  for (QScreen* s : QGuiApplication::screens())
    if (s == static_cast<QScreen*>(monitor)) screen = s;
  return screen ? static_cast<unsigned>(qRound(96.0 * screen->devicePixelRatio())) : 96u;
#endif
}

void TavrelResyncOutputStreams(void) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::ios::sync_with_stdio(true);
  std::cout.clear();
  std::cerr.clear();
}

void TavrelViewControllerDestroy(TavrelViewControllerRef controller) {
  if (!controller) return;
  controller->engine.nextFrame = nullptr;
  controller->engine.context.reset();
  controller->view.window.reset();
  // The library's objects go now, in order, not among the static destructors
  // after Qt's own globals (the multimedia library's among them).
  if (controller->engine.shutdown) controller->engine.shutdown();
  delete controller;  // the library stays loaded: Qt may still hold its metatypes
}

}  // extern "C"
