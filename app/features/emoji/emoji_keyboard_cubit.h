#pragma once

#include "core/state/cubit.h"
#include "features/emoji/emoji_keyboard_state.h"

#include <QCoro/QCoroTask>
#include <QQmlEngine>
#include <QVariantList>

#include <memory>
#include <optional>
#include <utility>

class GetOrganizationEmojiListUseCase;
class OrganizationsCubit;

// Lower-case hexadecimal code points without leading zeros or variation selectors,
// joined by "-"; "" when a part is not hexadecimal.
QString normalizeEmojiCode(const QString& code);

// The emoji area of the composer and the emoji of the selected organization's server.
class EmojiKeyboardCubit : public Cubit<EmojiKeyboardState> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the container")
  Q_PROPERTY(bool showEmojiKeyboard READ showEmojiKeyboard NOTIFY stateChanged)
  Q_PROPERTY(double keyboardHeight READ keyboardHeight NOTIFY stateChanged)
  Q_PROPERTY(QStringList organizationEmojiCodes READ organizationEmojiCodeList NOTIFY stateChanged)

 public:
  static constexpr double openedHeight = 300;

  EmojiKeyboardCubit(std::shared_ptr<OrganizationsCubit> organizationsCubit,
                     std::shared_ptr<GetOrganizationEmojiListUseCase> getOrganizationEmojiList,
                     QObject* parent = nullptr);

  // Loads the selected organization's server emoji. Never fails; an answer that
  // arrives after another organization was selected is dropped.
  QCoro::Task<> getEmojiForOrganization();

  Q_INVOKABLE void setShowEmojiKeyboard(bool show, bool closeKeyboard = false);
  Q_INVOKABLE void setHeight();

  // The first server name for the emoji's code, else `pickerName`.
  Q_INVOKABLE QString serverNameFor(const QString& emoji, const QString& pickerName) const;

  bool showEmojiKeyboard() const { return state().showEmojiKeyboard; }
  double keyboardHeight() const { return state().keyboardHeight; }
  QStringList organizationEmojiCodeList() const;

 private:
  std::shared_ptr<OrganizationsCubit> organizationsCubit_;
  std::shared_ptr<GetOrganizationEmojiListUseCase> getOrganizationEmojiList_;
  // The selected organization and its emoji list address.
  std::pair<std::optional<qint64>, std::optional<QString>> selectedEmojiSource() const;

  quint64 generation_ = 0;
  // What the last load asked for; a change of it loads again.
  std::optional<std::pair<std::optional<qint64>, std::optional<QString>>> asked_;
  // Normalised code → the first server name, in the server's order.
  QHash<QString, QString> nameByCode_;
};
