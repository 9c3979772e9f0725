/*
 * Wraps the engine's C handles in one owning object. The constructor creates the controller, then
 * asks it for the engine and the view; the destructor gives back only the controller. Methods test
 * the handle they need first, so after a failed creation they do nothing or return an empty
 * answer.
 */
#include "engine_client/view_controller.h"

namespace {
#if defined(_WIN32)
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif
}  // namespace

EngineProject EngineProject::FromBaseFolder(const std::string& base) {
  EngineProject project;
  // A base of "data" gives "data\sarvik_assets" on Windows and "data/sarvik_assets" elsewhere.
  project.assetsPath = base + kSeparator + "sarvik_assets";
  project.icuDataPath = base + kSeparator + "icudtl.dat";
  project.appLibraryPath = base + kSeparator + "app.so";
  return project;
}

ViewController::ViewController(int width, int height, const EngineProject& project) {
  // The pointers borrow the strings of `project`, and this array ends with the constructor, so
  // `raw` must not be used after it. The count alone marks the end: no null pointer follows the
  // last argument.
  std::vector<const char*> argv;
  for (const auto& a : project.entryArguments) argv.push_back(a.c_str());
  const TavrelEngineProject raw{project.assetsPath.c_str(), project.icuDataPath.c_str(),
                                project.appLibraryPath.c_str(), static_cast<int>(argv.size()),
                                argv.data()};
  controller_ = Engine().CreateViewController(width, height, raw);
  if (!controller_) return;
  engine_ = Engine().GetEngine(controller_);
  view_ = Engine().GetView(controller_);
}

ViewController::~ViewController() {
  if (controller_) Engine().DestroyViewController(controller_);
}

HWND ViewController::NativeWindow() const { return view_ ? Engine().GetNativeWindow(view_) : nullptr; }

std::optional<LRESULT> ViewController::HandleTopLevelWindowProc(HWND window, UINT message,
                                                                WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (controller_ && Engine().HandleTopLevelWindowProc(controller_, window, message, wParam, lParam, &result))
    return result;
  // An empty optional means "not handled", which a handled message with the result 0 must not be
  // mistaken for.
  return std::nullopt;
}

void ViewController::ReloadSystemFonts() {
  if (engine_) Engine().ReloadSystemFonts(engine_);
}

void ViewController::SetNextFrameCallback(std::function<void()> action) {
  if (!engine_) return;
  // Stored before the engine is told, because OnNextFrame finds the action through `this`. A
  // second call replaces an action that has not run yet, and an empty one registers a null
  // callback.
  nextFrame_ = std::move(action);
  Engine().SetNextFrameCallback(engine_, nextFrame_ ? &ViewController::OnNextFrame : nullptr, this);
}

void ViewController::OnNextFrame(void* self) {
  auto* controller = static_cast<ViewController*>(self);
  // Taken out and cleared before it runs, so the action may set a new one without losing it, and a
  // repeated report runs nothing twice.
  auto action = std::move(controller->nextFrame_);
  controller->nextFrame_ = nullptr;
  if (action) action();
}

void ViewController::ForceRedraw() {
  if (controller_) Engine().ForceRedraw(controller_);
}
