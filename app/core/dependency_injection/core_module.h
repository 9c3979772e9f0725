#pragma once

// Objects of the container that need set-up code. Tests derive from CoreModule
// to put the stores in temporary files and memory.

#include <QCoro/QCoroTask>

#include <memory>

class AppDatabase;
class AppShellController;
class Container;
class DesktopNotifier;
class HttpClient;
class HttpLogSink;
class MediaPlayer;
class PreferenceStore;
class SecureStore;
class TokenStorage;
class VideoController;

class CoreModule {
 public:
  virtual ~CoreModule() = default;

  // The platform's stores and services.
  virtual QCoro::Task<std::shared_ptr<PreferenceStore>> preferenceStore();
  virtual std::shared_ptr<SecureStore> secureStore();
  virtual std::shared_ptr<DesktopNotifier> desktopNotifications();

  // The main HTTP client on the stored "baseUrl" (the fallback base when none).
  std::shared_ptr<HttpClient> mainHttpClient(Container& c);
  // Where the HTTP logging interceptors write; the debug console until the log service registers one.
  std::shared_ptr<HttpLogSink> httpLogSink(Container& c);
  virtual std::shared_ptr<AppDatabase> appDatabase();
  std::shared_ptr<TokenStorage> tokenStorage(Container& c);
  // The application-wide player: the one still held by someone, else a new one.
  std::shared_ptr<MediaPlayer> mediaPlayer();
  std::shared_ptr<VideoController> videoController(Container& c);
  std::shared_ptr<AppShellController> provideAppShellController();

 private:
  std::weak_ptr<MediaPlayer> mediaPlayer_;
};
