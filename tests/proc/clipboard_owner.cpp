// Holds the X clipboard with the files named on its command line, as a file
// manager's copy does, until it is ended. Prints "ready" once it owns it.

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QList<QUrl> urls;
  for (const QString& path : QCoreApplication::arguments().mid(1)) urls.append(QUrl::fromLocalFile(path));
  auto* data = new QMimeData;
  data->setUrls(urls);
  QGuiApplication::clipboard()->setMimeData(data);
  std::puts("ready");
  std::fflush(stdout);
  return app.exec();
}
