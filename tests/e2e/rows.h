#pragma once

// The table of the end-to-end walk: screen → control → expected effect. Each
// screen has its table, in a file of its own, registered with E2E_TABLE; the
// walk starts the program once per layout and runs every table's rows, going
// back to the home after each row of a signed-in table.

#include "e2e/program.h"

#include "features/app/app_holders.h"
#include "features/info_panel/info_panel_cubit.h"

#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>
#include <vector>

namespace e2e {

enum Layouts { wideOnly = 1, narrowOnly = 2, both = 3 };

struct Row {
  const char* screen;
  const char* control;
  const char* effect;
  int layouts;
  std::function<void(Program&)> run;
  // A known fault not mended yet: the row is listed and skipped, with this reason.
  const char* pending = nullptr;
};

// When a table's rows run: on the link entry, on the sign-in form, signed in, or last (rows that change organization).
enum class Stage { linkEntry, signInForm, signedIn, last };

struct Table {
  const char* name;
  Stage stage;
  std::vector<Row> (*rows)();
};

// Every registered table, in stage order, then by name.
// The first shown item under `root` whose objectName starts with `prefix`.
QQuickItem* firstNamed(QQuickItem* root, const QString& prefix);

std::vector<Table> tables();

struct AddTable {
  AddTable(const char* name, Stage stage, std::vector<Row> (*rows)());
};

#define E2E_TABLE(name, stage)                                              \
  static std::vector<::e2e::Row> name##Rows();                              \
  static const ::e2e::AddTable name##Table(#name, stage, &name##Rows);      \
  static std::vector<::e2e::Row> name##Rows()

// Helpers the rows share.

// While it lives, takes the addresses of one scheme that the program hands to the desktop (another program would
// open them) and keeps them instead.
class OpenedUrls : public QObject {
  Q_OBJECT

 public:
  explicit OpenedUrls(const QString& scheme);
  ~OpenedUrls() override;
  QList<QUrl> urls;

 public Q_SLOTS:
  void open(const QUrl& url) { urls.append(url); }

 private:
  QString scheme_;
};

template <class T>
T* holder() {
  return AppHolders::instance() ? AppHolders::instance()->get<T>() : nullptr;
}

QString text(QQuickItem* item, const char* property = "text");
// The shown chat row whose title holds `title`.
QQuickItem* chatRow(Program& p, const QString& title);
// Finds a chat through the search field and taps its row; the search is cleared after (wide).
void openChat(Program& p, const QString& search, const QString& title);
// The chat list row of that title found through the search, and its menu by a secondary click.
void openRowMenu(Program& p, const QString& title);
// The item of the first folder made (wide: in the rail; narrow: the tab).
QString folderItem(Program& p);
// Makes a folder through the folder + (wide: the rail's; narrow: the tab strip's), then adds the chats of those
// titles to it by their rows' menus (Add to folder); all chats are shown after. Rows delete the folders they make.
void makeFolder(Program& p, const QString& name, const QStringList& chats = {});
// Deletes the first folder made, by its menu.
void deleteFolder(Program& p);
// Whether a DELETE to a path under `under` was asked since the mark.
bool deleted(Program& p, qsizetype since, const QString& under);
// Opens a channel (wide: the whole channel in the right pane; narrow: the topic from the topics sheet).
void openChannel(Program& p, const QString& channel, const QString& topic);
// Wide: unfolds the topics under the channel's row (a tap on an unfolded row folds them).
void unfoldTopics(Program& p, const QString& channel);
// Opens one topic of a channel in both layouts (wide: from the topics under the channel's row).
void openTopic(Program& p, const QString& channel, const QString& topic);
void openDirect(Program& p, const QString& name);
// Waits until the chat list shows `words` as the last message of the chat of that exact title: a new
// message lifts its chat above others whose titles also hold the name (group chats).
bool listShows(Program& p, const QString& title, const QString& words);
// Opens the direct chat of exactly that title: a search for the name also finds group chats with the person.
void openExact(Program& p, const QString& title);
// The conversation's ⋮ menu (wide) at the more button.
void openHeaderMenu(Program& p);
// The newest shown message's menu, by a secondary click.
void openMessageMenu(Program& p);
InfoPanelStatus panelStatus();
// Opens the topic with a picture (design / icon set) and taps the picture once it has loaded: the image viewer shows.
void openImageViewer(Program& p);
// Opens the topic with a video (engineering / release 0.2) and taps its preview once it has loaded: the player shows.
void openVideoViewer(Program& p);
// HEIC bytes as a reader sees a phone's photo: the file type box, the image's size
// property, then data no picture reader here understands.
QByteArray heicBytes(quint32 width, quint32 height);
// Adds the organization at `link` through the + tile and signs in there as Desdemona (wide).
void addSecondOrganization(Program& p, const QString& link);
// From the link page: the organization at `link`, then Desdemona's sign-in there.
void signInOnLinkPage(Program& p, const QString& link);

}  // namespace e2e
