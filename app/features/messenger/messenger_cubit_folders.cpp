/*
 * Keeps the folders, their member chats and the pins of the shown folder in line with the server,
 * through a periodic load and through user actions. A full load runs in a fixed order: folder
 * list, members, chat filter, pins, sorting. The selection is an index into the folder list, so
 * whoever changes that list reads the shown uuid first and finds its place again afterwards.
 * Coroutines compare generation_ and check that the cubit still exists after waiting and before
 * writing state, so an answer for an earlier organization is dropped.
 */
#include "features/messenger/messenger_cubit.h"

#include "features/messenger/messenger_folding.h"

#include "core/async/spawn.h"
#include "core/config/app_constants.h"
#include "domain/korvane/usecases/folder_use_cases.h"
#include "services/real_time/multi_polling_service.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace {

constexpr int kFoldersPollingIntervalMs = 60 * 1000;

// For the "All" folder that loadFolders creates when the server has none. The top byte is the
// alpha, so FF makes the colour opaque.
const QColor kAllFolderColor = QColor::fromRgba(0xFFFF8438);

// Keeps the order of the folders; loadFolders sorts the result when only the set of uuids matters.
QStringList folderUuids(const QList<FolderEntity>& folders) {
  QStringList uuids;
  for (const auto& folder : folders) uuids.append(folder.uuid);
  return uuids;
}

// The same folders in the same order with the same titles and colours.
bool sameLook(const QList<FolderEntity>& a, const QList<FolderEntity>& b) {
  // Equal sizes are what allow one index for both lists below. Members and unread messages are
  // left out of the comparison, as they are kept up to date separately.
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (a[i].uuid != b[i].uuid || a[i].title != b[i].title || a[i].backgroundColor != b[i].backgroundColor ||
        a[i].systemType != b[i].systemType) {
      return false;
    }
  }
  return true;
}

}  // namespace

using namespace messenger_folding;

// ---- folders and pins ----

std::optional<QString> MessengerCubit::shownFolderUuid() const {
  const MessengerState& s = state();
  // Before the first load the list is empty, so even index 0 names no folder and callers get
  // nullopt.
  if (s.selectedFolderIndex < 0 || s.selectedFolderIndex >= s.folders.size()) return std::nullopt;
  return s.folders[s.selectedFolderIndex].uuid;
}

// Call it after the folder list has changed, with the uuid that was shown before. It points the
// index at that folder again, or at the first one if it is gone, and returns true in the second
// case. With "b" shown in [a, b, c], removing a gives index 0 and false; removing b gives index 0,
// now a, and true.
bool MessengerCubit::followSelectedFolder(MessengerState& s, const QString& shownUuid) {
  qsizetype index = 0;
  for (qsizetype i = 0; i < s.folders.size(); ++i) {
    if (s.folders[i].uuid == shownUuid) index = i;
  }
  // Index 0 can be a real match or the fallback, so the uuid is compared once more to tell them
  // apart. An empty list counts as not found.
  const bool same = index < s.folders.size() && s.folders[index].uuid == shownUuid;
  s.selectedFolderIndex = int(index);
  return !same;
}

// Reads the pins of the shown folder without sorting the chats; callers do that. Failures derived
// from std::exception are swallowed, and the pins held so far stay.
QCoro::Task<> MessengerCubit::getPinnedChats() {
  QPointer<MessengerCubit> self(this);
  const std::optional<QString> folderUuid = shownFolderUuid();
  if (!folderUuid) {
    mutateState([](MessengerState& next) { next.pinnedChats.clear(); });
    co_return;
  }
  if (!getPinnedChats_) co_return;
  // The generation and the use case are kept in the coroutine itself, so neither is read from the
  // cubit after it may have been destroyed.
  const quint64 generation = generation_;
  auto getPinned = getPinnedChats_;
  try {
    auto pinsTask = getPinned->call(*folderUuid);
    QList<PinnedChatEntity> pins = co_await std::move(pinsTask);
    if (!self || self->generation_ != generation) co_return;
    // Another folder is shown by now: these pins would mark the wrong chats.
    if (self->shownFolderUuid() != folderUuid) co_return;
    self->mutateState([&](MessengerState& next) { next.pinnedChats = std::move(pins); });
  } catch (const std::exception&) {
  }
}

// Unlike getPinnedChats it is given the folder, sorts at the end and lets exceptions through to
// the caller. It calls getPinnedChats_ unchecked, so callers must make sure beforehand that it is
// set. Pins of a folder no longer shown are dropped.
QCoro::Task<> MessengerCubit::refreshPins(QString folderUuid) {
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  auto getPinned = getPinnedChats_;
  auto pinsTask = getPinned->call(folderUuid);
  QList<PinnedChatEntity> pins = co_await std::move(pinsTask);
  if (!self || self->generation_ != generation || self->shownFolderUuid() != folderUuid) co_return;
  self->mutateState([&](MessengerState& next) { next.pinnedChats = std::move(pins); });
  self->sortChats();
}

QCoro::Task<> MessengerCubit::loadFolders() {
  // A timer tick that meets a load still waiting for the server ends here, so loads do not
  // overlap.
  if (isLoadingFolders_) co_return;
  isLoadingFolders_ = true;
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  const std::optional<qint64> organizationId = AppConstants::selectedOrganizationId;
  auto getFolders = getFolders_;
  auto addFolder = addFolder_;
  const auto current = [&] { return self && self->generation_ == generation; };
  // A signed-out organization would only answer 401 (and sign out again).
  const bool signedOut = organizationId && multiPollingService_ && multiPollingService_->isSignedOut(*organizationId);
  try {
    // With no organization, no source or a signed-out one nothing is requested, but the end of the
    // method still starts the timer, so a later tick can succeed.
    if (organizationId && getFolders && !signedOut) {
      auto foldersTask = getFolders->call(*organizationId);
      QList<FolderEntity> folders = co_await std::move(foldersTask);
      // Thrown rather than returned, so that the common ending after the catch runs on this path
      // too.
      if (!current()) throw std::runtime_error("organization switched");
      const auto isAll = [](const FolderEntity& f) { return f.systemType == FolderSystemType::all; };
      const auto all = std::find_if(folders.begin(), folders.end(), isAll);
      // The "All" folder has to exist and come first: index 0 is where followSelectedFolder goes
      // when the shown folder disappears. If the server has none, it is created there.
      if (all == folders.end()) {
        if (!addFolder) throw std::runtime_error("no folder source");
        const CreateFolderEntity entity{QStringLiteral("All"), kAllFolderColor, FolderSystemType::all};
        auto addTask = addFolder->call(entity);
        FolderEntity created = co_await std::move(addTask);
        if (!current()) throw std::runtime_error("organization switched");
        folders.prepend(std::move(created));
      } else if (all != folders.begin()) {
        // Copied before the erase, which invalidates the iterator. [work, all, home] becomes [all,
        // work, home].
        FolderEntity first = *all;
        folders.erase(all);
        folders.prepend(std::move(first));
      }
      // Sorted so that the lists compare as sets: [b, a] and [a, b] are the same folders, and a
      // mere change of order is left to sameLook.
      QStringList next = folderUuids(folders);
      QStringList known = folderUuids(self->state().folders);
      next.sort();
      known.sort();
      if (next == known) {
        // The same folders: titles, colours, order and members may have changed on another device.
        if (!sameLook(folders, self->state().folders)) {
          const QString shown = self->shownFolderUuid().value_or(QString());
          self->mutateState([&](MessengerState& s) {
            QList<FolderEntity> updated;
            // Each fetched folder takes over the members and unread messages held for the same
            // uuid. The members are then compared with the server's in loadFoldersMembers, which
            // reports a change only against what was held.
            for (FolderEntity fetched : folders) {
              for (const FolderEntity& held : std::as_const(s.folders)) {
                if (held.uuid != fetched.uuid) continue;
                fetched.folderItems = held.folderItems;
                fetched.unreadMessages = held.unreadMessages;
              }
              updated.append(std::move(fetched));
            }
            s.folders = std::move(updated);
            // The result is not needed: the uuids are the same as before, so a shown folder is
            // still there and only its index can move.
            self->followSelectedFolder(s, shown);
          });
        }
        // Members are read even when the folders look the same, since a chat can be moved without
        // any change to the folder itself. The chats are filtered again only if some members
        // differ.
        auto membersTask = self->loadFoldersMembers();
        const bool membersChanged = co_await std::move(membersTask);
        if (!current()) throw std::runtime_error("organization switched");
        if (membersChanged) self->filterChatsByFolder();
      } else {
        const QString shown = self->shownFolderUuid().value_or(QString());
        self->mutateState([&](MessengerState& s) {
          // The set of folders differs, so the fetched list replaces the held one, and the shown
          // folder may have changed. That is why members, filter, pins and sorting all follow,
          // whatever loadFoldersMembers returns.
          s.folders = std::move(folders);
          self->followSelectedFolder(s, shown);
        });
        auto membersTask = self->loadFoldersMembers();
        co_await std::move(membersTask);
        if (!current()) throw std::runtime_error("organization switched");
        self->filterChatsByFolder();
        auto pinsTask = self->getPinnedChats();
        co_await std::move(pinsTask);
        if (!current()) throw std::runtime_error("organization switched");
        self->sortChats();
      }
    }
  } catch (const std::exception&) {
    // Tried again at the next tick.
  }
  if (!self) co_return;
  // A switch has freed the mark already, maybe for a load of the new organization.
  if (self->generation_ == generation) self->isLoadingFolders_ = false;
  // Reached after a failed load as well, so polling begins even if the first attempt fails.
  self->startLoadFoldersShortPolling();
}

// Can be called after every load: an existing timer is kept and not restarted. The first tick
// comes one full interval, 60 seconds, after the start.
void MessengerCubit::startLoadFoldersShortPolling() {
  if (foldersPollingTimer_ || isClosed()) return;
  // The cubit is the timer's parent, so the timer is deleted with it and cannot fire afterwards.
  foldersPollingTimer_ = new QTimer(this);
  foldersPollingTimer_->setInterval(kFoldersPollingIntervalMs);
  connect(foldersPollingTimer_, &QTimer::timeout, this, [this] { spawn(loadFolders(), "MessengerCubit::loadFolders"); });
  foldersPollingTimer_->start();
}

// Returns true only if the members of some folder were replaced. No source, a switched
// organization and unchanged members all give false, while a failed request throws into the
// caller.
QCoro::Task<bool> MessengerCubit::loadFoldersMembers() {
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  auto getItems = getAllFoldersItems_;
  if (!getItems) co_return false;
  auto itemsTask = getItems->call();
  const QList<FolderItemEntity> items = co_await std::move(itemsTask);
  if (!self || self->generation_ != generation) co_return false;
  // Turns the flat list into one set for each folder: (A, 1), (B, 1), (A, 2) become A with 1, 2
  // and B with 1.
  QHash<QString, OrderedIdSet> byFolder;
  for (const auto& item : items) byFolder[item.folderUuid].insert(item.chatId);
  // The server's members replace the held ones: chats taken out elsewhere go too.
  const auto changed = [&](const FolderEntity& folder) {
    // The "All" folder is left out, so its members are not touched here. A folder without items in
    // the answer gets an empty set from value(), which clears one that was emptied elsewhere.
    return folder.systemType != FolderSystemType::all && !(folder.folderItems == byFolder.value(folder.uuid));
  };
  // Checked before mutateState, so a poll that finds nothing new causes no state change.
  if (std::none_of(self->state().folders.cbegin(), self->state().folders.cend(), changed)) co_return false;
  self->mutateState([&](MessengerState& s) {
    for (auto& folder : s.folders) {
      if (changed(folder)) folder.folderItems = byFolder.value(folder.uuid);
    }
  });
  co_return true;
}

QCoro::Task<> MessengerCubit::selectFolder(int index) {
  if (index == state().selectedFolderIndex) co_return;
  mutateState([&](MessengerState& s) { s.selectedFolderIndex = index; });
  // Filtering uses the members already held and runs before the wait, so the list changes at once
  // and the pins follow when they arrive.
  filterChatsByFolder();
  auto pinsTask = showFolderPins();
  co_await std::move(pinsTask);
}

// Sorting comes after the pins are stored. It also runs when reading them failed, because
// getPinnedChats does not pass that on.
QCoro::Task<> MessengerCubit::showFolderPins() {
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  auto pinsTask = getPinnedChats();
  co_await std::move(pinsTask);
  if (!self || self->generation_ != generation) co_return;
  self->sortChats();
}

// Reports failure through the result instead of throwing; a null exception pointer means success.
// isFolderSaving is lowered on both paths, except after a switch, when the state belongs to
// another organization.
QCoro::Task<FolderActionResult> MessengerCubit::addFolder(CreateFolderEntity folder) {
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  auto add = addFolder_;
  std::exception_ptr failure;
  mutateState([](MessengerState& s) { s.isFolderSaving = true; });
  try {
    if (!add) throw std::runtime_error("no folder source");
    auto task = add->call(std::move(folder));
    FolderEntity created = co_await std::move(task);
    if (self && self->generation_ == generation) {
      self->mutateState([&](MessengerState& s) {
        // A periodic load may have brought the new folder in while the request was under way, so
        // it is appended only if its uuid is not there yet.
        const bool known = std::any_of(s.folders.cbegin(), s.folders.cend(),
                                       [&](const FolderEntity& f) { return f.uuid == created.uuid; });
        if (!known) s.folders.append(std::move(created));
      });
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (self && self->generation_ == generation) self->mutateState([](MessengerState& s) { s.isFolderSaving = false; });
  co_return FolderActionResult{failure};
}

QCoro::Task<FolderActionResult> MessengerCubit::updateFolder(UpdateFolderEntity folder) {
  // Copied because folder is moved into the request, while the uuid is needed afterwards to find
  // the entry.
  const QString uuid = folder.uuid;
  const auto known = [&](const MessengerState& s) {
    return std::any_of(s.folders.cbegin(), s.folders.cend(), [&](const FolderEntity& f) { return f.uuid == uuid; });
  };
  // A folder that is not held gives an empty result, which reads as success, and nothing is sent.
  if (!known(state())) co_return FolderActionResult{};
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  auto update = updateFolder_;
  std::exception_ptr failure;
  mutateState([](MessengerState& s) { s.isFolderSaving = true; });
  try {
    if (!update) throw std::runtime_error("no folder source");
    auto task = update->call(std::move(folder));
    const FolderEntity answer = co_await std::move(task);
    if (self && self->generation_ == generation) {
      self->mutateState([&](MessengerState& s) {
        for (auto& f : s.folders) {
          if (f.uuid != uuid) continue;
          // The answer supplies the folder's own data; members and unread messages stay those held
          // here.
          FolderEntity changed = answer;
          changed.folderItems = f.folderItems;
          changed.unreadMessages = f.unreadMessages;
          f = std::move(changed);
        }
      });
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (self && self->generation_ == generation) self->mutateState([](MessengerState& s) { s.isFolderSaving = false; });
  co_return FolderActionResult{failure};
}

QCoro::Task<FolderActionResult> MessengerCubit::deleteFolder(FolderEntity folder) {
  // The "All" folder is not deleted: the call ends with an empty result and no request.
  if (folder.systemType == FolderSystemType::all) co_return FolderActionResult{};
  const QString uuid = folder.uuid;
  const bool known = std::any_of(state().folders.cbegin(), state().folders.cend(),
                                 [&](const FolderEntity& f) { return f.uuid == uuid; });
  if (!known) co_return FolderActionResult{};
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  auto remove = deleteFolder_;
  std::exception_ptr failure;
  mutateState([](MessengerState& s) { s.isFolderDeleting = true; });
  try {
    if (!remove) throw std::runtime_error("no folder source");
    auto task = remove->call(DeleteFolderEntity{uuid});
    co_await std::move(task);
    if (self && self->generation_ == generation) {
      // Read before the removal, since afterwards the same index may name a different folder.
      const QString shown = self->shownFolderUuid().value_or(QString());
      bool moved = false;
      self->mutateState([&](MessengerState& s) {
        s.folders.removeIf([&](const FolderEntity& f) { return f.uuid == uuid; });
        moved = self->followSelectedFolder(s, shown);
      });
      // Only deleting the shown folder changes which chats are visible. After deleting another one
      // the corrected index is enough. The pins are loaded separately, so the result and the end
      // of isFolderDeleting do not wait for them.
      if (moved) {
        self->filterChatsByFolder();
        spawn(self->showFolderPins(), "MessengerCubit::deleteFolder pins");
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (self && self->generation_ == generation) self->mutateState([](MessengerState& s) { s.isFolderDeleting = false; });
  co_return FolderActionResult{failure};
}

// The server is asked first and the held members change only after it accepts, so a failure leaves
// them as they were. The list is complete, not an addition: the chat is taken out of each folder
// it does not name.
QCoro::Task<FolderActionResult> MessengerCubit::setFoldersForChat(QStringList folderUuids, qint64 chatId) {
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  auto set = setFoldersForChat_;
  try {
    if (!set) throw std::runtime_error("no folder source");
    // Copied before the move below, as the list is needed again once the request is done.
    const QStringList wanted = folderUuids;
    auto task = set->call(chatId, std::move(folderUuids));
    co_await std::move(task);
    if (!self || self->generation_ != generation) co_return FolderActionResult{};
    self->mutateState([&](MessengerState& s) {
      for (auto& folder : s.folders) {
        if (folder.systemType == FolderSystemType::all) continue;
        if (wanted.contains(folder.uuid)) {
          folder.folderItems.insert(chatId);
        } else {
          folder.folderItems.remove(chatId);
        }
      }
    });
    // The chat may have entered or left the shown folder.
    self->filterChatsByFolder();
  } catch (...) {
    co_return FolderActionResult{std::current_exception()};
  }
  co_return FolderActionResult{};
}

// Reads from the server without touching the state. A missing source or a failed request throws to
// the caller, unlike the folder actions above that return a FolderActionResult.
QCoro::Task<QStringList> MessengerCubit::getFolderIdsForChat(qint64 chatId) {
  auto get = getFolderIdsForChat_;
  if (!get) throw std::runtime_error("no folder source");
  auto task = get->call(chatId);
  QStringList uuids = co_await std::move(task);
  co_return uuids;
}

QCoro::Task<> MessengerCubit::pinChat(qint64 chatId) {
  // Fixed before the wait, so the pin goes to the folder shown at the time of the call. If another
  // one is shown when the answer comes, refreshPins drops the pins it read.
  const std::optional<QString> folderUuid = shownFolderUuid();
  // getPinnedChats_ is checked before sending, because refreshPins depends on it.
  if (!folderUuid || !pinChat_ || !getPinnedChats_) co_return;
  QPointer<MessengerCubit> self(this);
  auto pin = pinChat_;
  try {
    auto task = pin->call(chatId, *folderUuid);
    co_await std::move(task);
    if (!self) co_return;
    auto refresh = self->refreshPins(*folderUuid);
    co_await std::move(refresh);
  } catch (const std::exception&) {
  }
}

// Follows the same steps as pinChat. The held pins are not changed locally; the chat loses its pin
// when refreshPins stores the server's list, so a failed request leaves it pinned.
QCoro::Task<> MessengerCubit::unpinChat(qint64 chatId) {
  const std::optional<QString> folderUuid = shownFolderUuid();
  if (!folderUuid || !unpinChat_ || !getPinnedChats_) co_return;
  QPointer<MessengerCubit> self(this);
  auto unpin = unpinChat_;
  try {
    auto task = unpin->call(chatId, *folderUuid);
    co_await std::move(task);
    if (!self) co_return;
    auto refresh = self->refreshPins(*folderUuid);
    co_await std::move(refresh);
  } catch (const std::exception&) {
  }
}

// Sends the new positions one at a time in the order given and reads the pins again once all were
// accepted. The first failure ends the loop, with the earlier updates already sent. An empty list
// sends nothing.
QCoro::Task<> MessengerCubit::reorderPinnedChats(QString folderUuid, QList<PinnedChatOrderUpdate> updates) {
  if (updates.isEmpty() || !updatePinnedChatOrder_ || !getPinnedChats_) co_return;
  QPointer<MessengerCubit> self(this);
  auto order = updatePinnedChatOrder_;
  try {
    for (const PinnedChatOrderUpdate& update : std::as_const(updates)) {
      auto task = order->call(update.uuid, folderUuid, update.orderIndex);
      co_await std::move(task);
      // The loop itself uses only local values, but going on makes no sense without the cubit, and
      // refreshPins is called on it next.
      if (!self) co_return;
    }
    auto refresh = self->refreshPins(folderUuid);
    co_await std::move(refresh);
  } catch (const std::exception&) {
    // The rest is not sent; the pins shown stay those last read.
  }
}
