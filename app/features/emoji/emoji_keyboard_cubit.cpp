/*
 * Loads the emoji of the selected organization's server and keeps them as state beside the emoji
 * area's visibility and height. A load takes the organization and its list address from the
 * organizations cubit, awaits the use case, then publishes codes and names together. asked_
 * records what the last load was for, so an address that turns up later starts another one, while
 * generation_ lets a newer load outdate the ones still waiting. Name lookups try the server's own
 * spelling of a code before the normalised index.
 */
#include "features/emoji/emoji_keyboard_cubit.h"

#include "core/async/spawn.h"
#include "core/utils/conversions.h"
#include "domain/organizations/usecases/organizations_use_cases.h"
#include "features/organizations/organizations_cubit.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>

// Each part is parsed as a number and printed again, which drops leading zeros: "00A9-FE0F" gives
// "a9", the selector being skipped. A code made of selectors alone also gives "".
QString normalizeEmojiCode(const QString& code) {
  QStringList out;
  for (const QString& part : code.trimmed().toLower().split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
    // Checked by hand because toULongLong would also accept surrounding blanks or a plus sign.
    const bool hex = std::all_of(part.cbegin(), part.cend(), [](QChar c) {
      return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
    bool ok = false;
    // ok stays false for a part that is not hexadecimal or does not fit 64 bits; either one
    // rejects the whole code.
    const qulonglong value = hex ? part.toULongLong(&ok, 16) : 0;
    if (!ok) return {};
    const QString written = QString::number(value, 16);
    if (written == u"fe0f" || written == u"fe0e") continue;
    out.append(written);
  }
  return out.join(QLatin1Char('-'));
}

EmojiKeyboardCubit::EmojiKeyboardCubit(std::shared_ptr<OrganizationsCubit> organizationsCubit,
                                       std::shared_ptr<GetOrganizationEmojiListUseCase> getOrganizationEmojiList,
                                       QObject* parent)
    : Cubit(EmojiKeyboardState{}, parent),
      organizationsCubit_(std::move(organizationsCubit)),
      getOrganizationEmojiList_(std::move(getOrganizationEmojiList)) {
  // The emoji list's address comes with the organization's first event queue, after
  // the sign-in asked for the emoji: load them again once it is stored.
  if (organizationsCubit_) {
    connect(organizationsCubit_.get(), &CubitBase::stateChanged, this, [this] {
      // Only the address: a switch of organization asks for its emoji itself.
      if (!asked_) return;
      // A load sets asked_ before it first suspends, so further state changes with the same
      // address do not start it again.
      const auto now = selectedEmojiSource();
      if (now.first != asked_->first || now.second == asked_->second) return;
      spawn(getEmojiForOrganization(), "organization emoji once their address is known");
    });
  }
}

std::pair<std::optional<qint64>, std::optional<QString>> EmojiKeyboardCubit::selectedEmojiSource() const {
  const OrganizationsState& organizations = organizationsCubit_->state();
  const std::optional<qint64> selected = organizations.selectedOrganizationId;
  std::optional<QString> url;
  if (selected) {
    for (const OrganizationEntity& o : organizations.organizations) {
      if (o.id == *selected) url = o.emojiServerUrl;
    }
  }
  return {selected, url};
}

QCoro::Task<> EmojiKeyboardCubit::getEmojiForOrganization() {
  // Counted before the address is checked, so a call that ends early for want of an address still
  // outdates loads in flight.
  const quint64 generation = ++generation_;
  asked_ = selectedEmojiSource();
  const auto [selected, url] = *asked_;
  if (!url || url->trimmed().isEmpty()) {
    // An empty set, not an absent field: copyWith would keep the previous codes for an absent one.
    emitState(state().copyWith({.organizationEmojiCodes = QSet<QString>{}}));
    co_return;
  }
  // The cubit may be destroyed during the await, so members are reached through self afterwards;
  // the use case is held by a copy of its own.
  QPointer<EmojiKeyboardCubit> self(this);
  auto useCase = getOrganizationEmojiList_;
  ServerEmojiListEntity list;
  try {
    auto loading = useCase->call(*url);
    list = co_await std::move(loading);
  } catch (const std::exception& e) {
    qDebug().noquote() << "organization emoji not loaded:" << e.what();
    co_return;
  }
  // A newer load started, or another organization is selected now: this answer is stale.
  if (!self || self->generation_ != generation ||
      self->organizationsCubit_->state().selectedOrganizationId != selected) {
    co_return;
  }
  QHash<QString, QStringList> map;
  QSet<QString> codes;
  for (const ServerEmojiEntity& emoji : list.emojis) {
    map.insert(emoji.code, emoji.names);
    const QString normalized = normalizeEmojiCode(emoji.code);
    if (!normalized.isEmpty()) codes.insert(normalized);
  }
  // A second pass, once map holds the final names: for a code listed twice the later names win.
  // Where "1F600" and "01F600" both normalise to "1f600", the first listed one that has a name
  // supplies it.
  QHash<QString, QString> names;
  for (const ServerEmojiEntity& emoji : list.emojis) {
    const QStringList& current = map.value(emoji.code);
    const QString normalized = normalizeEmojiCode(emoji.code);
    if (!current.isEmpty() && !normalized.isEmpty() && !names.contains(normalized)) {
      names.insert(normalized, current.first());
    }
  }
  // Replaced before the state is emitted, so a listener that calls serverNameFor finds the new
  // index.
  self->nameByCode_ = std::move(names);
  self->emitState(self->state().copyWith({.organizationEmojiCodes = codes, .emojiMap = map}));
}

void EmojiKeyboardCubit::setShowEmojiKeyboard(bool show, bool closeKeyboard) {
  emitState(state().copyWith(
      {.showEmojiKeyboard = show, .keyboardHeight = closeKeyboard ? 0.0 : state().keyboardHeight}));
}

void EmojiKeyboardCubit::setHeight() { emitState(state().copyWith({.keyboardHeight = openedHeight})); }

QString EmojiKeyboardCubit::serverNameFor(const QString& emoji, const QString& pickerName) const {
  const QString code = emojiToCode(emoji);
  const QStringList exact = state().emojiMap.value(code);
  // A code listed without names falls through to the index, where another spelling of it may have
  // one.
  if (!exact.isEmpty()) return exact.first();
  // The server may write codes in upper case, with leading zeros or variation selectors.
  return nameByCode_.value(normalizeEmojiCode(code), pickerName);
}

QStringList EmojiKeyboardCubit::organizationEmojiCodeList() const {
  QStringList codes(state().organizationEmojiCodes.cbegin(), state().organizationEmojiCodes.cend());
  // QSet has no defined order; sorting gives readers a stable list.
  codes.sort();
  return codes;
}
