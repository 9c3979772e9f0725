/*
 * Holds what a folder dialog edits and carries out its create, edit or delete through the
 * messenger cubit. Setters announce changes to the bound dialog, and submit starts run, which
 * awaits the cubit's action and then emits closeRequested or errorOccurred. Busy marks are read
 * from the cubit's state, so each state change is passed on as busyChanged. After dismiss the
 * state reports no outcome, though an action already started is not cancelled.
 */
#include "features/messenger/folders/folder_dialog_state.h"

#include "core/async/spawn.h"
#include "core/widgets/snack_bars.h"
#include "features/messenger/messenger_cubit.h"

const QList<QColor>& folderColorPalette() {
  static const QList<QColor> palette{
      QColor::fromRgba(0xFF2563EB), QColor::fromRgba(0xFF4F46E5), QColor::fromRgba(0xFF0D9488),
      QColor::fromRgba(0xFF059669), QColor::fromRgba(0xFFF59E0B), QColor::fromRgba(0xFFDC2626),
      QColor::fromRgba(0xFF6B7280), QColor::fromRgba(0xFF334155),
  };
  return palette;
}

FolderDialogState::FolderDialogState(std::shared_ptr<MessengerCubit> cubit, Kind kind, FolderEntity folder,
                                     QObject* parent)
    : QObject(parent), cubit_(std::move(cubit)), kind_(kind), folder_(std::move(folder)) {
  if (kind_ == Create) {
    selectedColor_ = folderColorPalette().first();
  } else {
    name_ = folder_.title;
    selectedColor_ = folder_.backgroundColor;
  }
  if (cubit_) connect(cubit_.get(), &CubitBase::stateChanged, this, &FolderDialogState::busyChanged);
}

FolderDialogState::~FolderDialogState() { dismiss(); }

void FolderDialogState::dismiss() {
  dismissed_ = true;
  // Stops busyChanged from the cubit; an action still running is silenced by dismissed_ instead.
  if (cubit_) disconnect(cubit_.get(), nullptr, this, nullptr);
}

void FolderDialogState::setName(const QString& name) {
  if (name == name_) return;
  name_ = name;
  Q_EMIT nameChanged();
  // canSubmit depends on the name but notifies through busyChanged, so without this the button
  // would not follow the typing.
  Q_EMIT busyChanged();
}

void FolderDialogState::setSelectedColor(const QColor& color) {
  // Compares ARGB values because QColor's own equality also looks at the colour spec, which can
  // differ for the same colour.
  if (color.rgba() == selectedColor_.rgba()) return;
  selectedColor_ = color;
  Q_EMIT selectedColorChanged();
}

int FolderDialogState::selectedPaletteIndex() const {
  const auto& palette = folderColorPalette();
  for (int i = 0; i < palette.size(); ++i) {
    if (palette[i].rgba() == selectedColor_.rgba()) return i;
  }
  // An edited folder may have a colour outside the palette; no entry is marked then, and
  // submitting sends that colour unchanged.
  return -1;
}

QVariantList FolderDialogState::palette() const {
  QVariantList out;
  for (const QColor& color : folderColorPalette()) out.append(color);
  return out;
}

bool FolderDialogState::isSaving() const {
  if (!cubit_) return false;
  return kind_ == Delete ? cubit_->state().isFolderDeleting : cubit_->state().isFolderSaving;
}

bool FolderDialogState::canSubmit() const {
  if (isSaving() || dismissed_) return false;
  return kind_ == Delete || !trimmedName().isEmpty();
}

void FolderDialogState::submit() {
  if (!canSubmit() || !cubit_) return;
  spawn(run(), "FolderDialogState::submit");
}

QCoro::Task<> FolderDialogState::run() {
  // The dialog may be destroyed while the action is awaited, so after it only self may be used,
  // never this. The local cubit copy keeps the messenger alive until the action ends.
  QPointer<FolderDialogState> self(this);
  auto cubit = cubit_;
  std::exception_ptr failure;
  if (kind_ == Create) {
    const CreateFolderEntity folder{trimmedName(), selectedColor_, FolderSystemType::created};
    auto task = cubit->addFolder(folder);
    const FolderActionResult result = co_await std::move(task);
    failure = result.error;
  } else if (kind_ == Edit) {
    const UpdateFolderEntity folder{folder_.uuid, trimmedName(), selectedColor_};
    auto task = cubit->updateFolder(folder);
    const FolderActionResult result = co_await std::move(task);
    failure = result.error;
  } else {
    const FolderEntity folder = folder_;
    auto task = cubit->deleteFolder(folder);
    const FolderActionResult result = co_await std::move(task);
    failure = result.error;
  }
  // self is tested first because reading dismissed_ through a null pointer would crash.
  if (!self || self->dismissed_) co_return;
  if (failure) {
    Q_EMIT self->errorOccurred(errorSnackBarText(failure));
  } else {
    Q_EMIT self->closeRequested();
  }
}
