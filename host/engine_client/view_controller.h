#pragma once

// The host's side of the engine: the project it starts from and the view
// controller that owns the engine and its view.

#include "engine_client/engine_api.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Where the engine finds what it runs; paths in UTF-8, relative ones taken
// from the program's own folder by the engine.
struct EngineProject {
  std::string assetsPath;
  std::string icuDataPath;
  std::string appLibraryPath;
  std::vector<std::string> entryArguments;

  // The project of a base folder: its "sarvik_assets", "icudtl.dat" and "app.so".
  static EngineProject FromBaseFolder(const std::string& base);
};

class ViewController {
 public:
  // Creates the engine and its view; engine() and view() are null when that failed.
  ViewController(int width, int height, const EngineProject& project);
  ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  TavrelEngineRef engine() const { return engine_; }
  TavrelViewRef view() const { return view_; }
  HWND NativeWindow() const;

  std::optional<LRESULT> HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wParam,
                                                  LPARAM lParam);
  void ReloadSystemFonts();
  // Runs the action once when the engine reports its next frame.
  void SetNextFrameCallback(std::function<void()> action);
  void ForceRedraw();

 private:
  static void OnNextFrame(void* self);

  TavrelViewControllerRef controller_ = nullptr;
  TavrelEngineRef engine_ = nullptr;
  TavrelViewRef view_ = nullptr;
  std::function<void()> nextFrame_;
};
