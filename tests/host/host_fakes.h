/*
 * Lets host code run in a test with no real window or engine behind it, and leaves a single
 * ordered trace of what it asked for. Both fakes append lines of text to the same log, so the
 * order between Win32 calls and engine calls can be checked too. Window, class and message calls
 * go on to the emulated base after logging, while console, COM and registry calls are answered
 * here from public fields or fixed values. A test creates the installer object first, sets those
 * fields, runs the host code and then reads the log. The message loop is driven from the test
 * through a callback that runs when the queue is empty.
 */
#pragma once

// A recording Win32 and a scripted engine for the host's logic. The Win32
// fake keeps the emulated window model (classes, windows, procedures, the
// message queue) and writes every call into a log shared with the engine fake.

#include "engine_client/engine_api.h"
#include "win32/emulated_win32_api.h"
#include "win32/win32_api.h"

#include <QString>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace host_testing {

// Makes a Win32 name argument printable. Such an argument may be a small integer resource id in
// place of a pointer, so values below 0x10000 must not be read as text: 32512 gives "#32512". The
// null test comes first, as null would otherwise print as "#0".
inline std::string text(LPCWSTR s) {
  if (!s) return "null";
  if (reinterpret_cast<std::uintptr_t>(s) < 0x10000) return "#" + std::to_string(reinterpret_cast<std::uintptr_t>(s));
  return QString::fromUtf16(s).toStdString();
}

using Log = std::vector<std::string>;

// The entries of the log whose call name (up to the first space) is in names, in order.
inline Log only(const Log& log, std::initializer_list<std::string> names) {
  Log out;
  for (const auto& entry : log) {
    // An entry without arguments has no space; find then gives npos and substr keeps the whole
    // entry, so "LocalFree" is its own name.
    const std::string name = entry.substr(0, entry.find(' '));
    if (std::find(names.begin(), names.end(), name) != names.end()) out.push_back(entry);
  }
  return out;
}

// Compares the whole entry, arguments included. "Dup2" does not match "Dup2 1 2"; use containsCall
// when the arguments do not matter.
inline bool contains(const Log& log, const std::string& entry) {
  return std::find(log.begin(), log.end(), entry) != log.end();
}

// Matches the full call name and not a prefix, so "SetWindow" does not find "SetWindowPos 0 0 10
// 10 4".
inline bool containsCall(const Log& log, const std::string& name) {
  return std::any_of(log.begin(), log.end(),
                     [&](const std::string& e) { return e.substr(0, e.find(' ')) == name; });
}

// The log is held by reference and must outlive this object. Entry texts are compared literally by
// tests, so a change to the wording, the spacing or the order of arguments in an override changes
// what those tests expect.
class RecordingWin32Api : public EmulatedWin32Api {
 public:
  // Starts with a program name and nothing after it, so a test that sets no command line gets no
  // entry arguments.
  explicit RecordingWin32Api(Log& log) : log_(log) { setArguments({"korvane_tavrel.exe"}); }

  // Scripted answers.
  BOOL attachConsole = TRUE;
  BOOL debuggerPresent = FALSE;
  BOOL allocConsole = FALSE;
  // False makes each reopening fail, which sends the host to its Dup2 fallback.
  bool reopenStream = true;
  // The attempt is still logged; only the handle comes back null.
  bool failCreateWindow = false;
  bool failSplit = false;
  // Empty means the registry value does not exist, which is different from a stored 0.
  std::optional<DWORD> appsUseLightTheme;
  // Runs whenever the message loop would wait; returning false ends it.
  std::function<bool()> whenIdle;

  using EmulatedWin32Api::setArguments;
  using EmulatedWin32Api::setCommandLine;

  // The id is unsigned, so ATTACH_PARENT_PROCESS, which is -1 cast to DWORD, is logged as
  // 4294967295.
  BOOL AttachConsole(DWORD id) override { return record("AttachConsole " + std::to_string(id), attachConsole); }
  BOOL IsDebuggerPresent() override { return record("IsDebuggerPresent", debuggerPresent); }
  BOOL AllocConsole() override { return record("AllocConsole", allocConsole); }
  // Only logs and answers; the test process keeps its own stdout and stderr.
  bool ReopenStream(std::FILE* stream, const char* path, const char* mode) override {
    log_.push_back(std::string("ReopenStream ") + streamName(stream) + " " + path + " " + mode);
    return reopenStream;
  }
  // Fixed descriptors keep the Dup2 entries predictable: stdout is 1, stderr is 2 and anything
  // else is 0.
  int Fileno(std::FILE* stream) override { return stream == stdout ? 1 : stream == stderr ? 2 : 0; }
  // Nothing is duplicated. Sending stderr to the standard output shows up as "Dup2 1 2", source
  // first.
  int Dup2(int from, int to) override {
    log_.push_back("Dup2 " + std::to_string(from) + " " + std::to_string(to));
    return to;
  }
  void SyncWithStdio() override { log_.push_back("SyncWithStdio"); }
  HRESULT CoInitializeEx(LPVOID reserved, DWORD flags) override {
    log_.push_back("CoInitializeEx " + std::to_string(flags));
    return S_OK;
  }
  void CoUninitialize() override { log_.push_back("CoUninitialize"); }
  LPWSTR GetCommandLineW() override {
    log_.push_back("GetCommandLineW");
    return EmulatedWin32Api::GetCommandLineW();
  }
  LPWSTR* CommandLineToArgvW(LPCWSTR line, int* argc) override {
    log_.push_back("CommandLineToArgvW");
    // A null result stands for a failed split. There is no array in that case, so the caller has
    // nothing to free.
    return failSplit ? nullptr : EmulatedWin32Api::CommandLineToArgvW(line, argc);
  }
  HLOCAL LocalFree(HLOCAL memory) override {
    log_.push_back("LocalFree");
    return EmulatedWin32Api::LocalFree(memory);
  }
  HMODULE GetModuleHandleW(LPCWSTR name) override {
    log_.push_back("GetModuleHandleW " + text(name));
    return EmulatedWin32Api::GetModuleHandleW(name);
  }
  HMODULE LoadLibraryA(LPCSTR name) override {
    log_.push_back(std::string("LoadLibraryA ") + name);
    return EmulatedWin32Api::LoadLibraryA(name);
  }
  FARPROC GetProcAddress(HMODULE module, LPCSTR name) override {
    // The name is read as a string, so this fake takes lookups by name and not by ordinal.
    log_.push_back(std::string("GetProcAddress ") + name);
    return EmulatedWin32Api::GetProcAddress(module, name);
  }
  BOOL FreeLibrary(HMODULE module) override {
    log_.push_back("FreeLibrary");
    return EmulatedWin32Api::FreeLibrary(module);
  }
  HICON LoadIconW(HINSTANCE instance, LPCWSTR name) override {
    log_.push_back("LoadIconW " + text(name));
    return EmulatedWin32Api::LoadIconW(instance, name);
  }
  HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) override {
    log_.push_back("LoadCursorW " + text(name));
    return EmulatedWin32Api::LoadCursorW(instance, name);
  }
  // Icon and cursor are logged only as present or not, since their handle values carry no meaning
  // for a test. A style of CS_HREDRAW | CS_VREDRAW is 2 | 1 and prints as style=3.
  ATOM RegisterClassW(const WNDCLASSW* c) override {
    log_.push_back("RegisterClassW " + text(c->lpszClassName) + " style=" + std::to_string(c->style) +
                   " icon=" + (c->hIcon ? "yes" : "no") + " cursor=" + (c->hCursor ? "yes" : "no"));
    return EmulatedWin32Api::RegisterClassW(c);
  }
  BOOL UnregisterClassW(LPCWSTR name, HINSTANCE instance) override {
    log_.push_back("UnregisterClassW " + text(name));
    return EmulatedWin32Api::UnregisterClassW(name, instance);
  }
  HMONITOR MonitorFromPoint(POINT p, DWORD flags) override {
    log_.push_back("MonitorFromPoint " + std::to_string(p.x) + " " + std::to_string(p.y) + " " +
                   std::to_string(flags));
    return EmulatedWin32Api::MonitorFromPoint(p, flags);
  }
  HWND CreateWindowExW(DWORD exStyle, LPCWSTR cls, LPCWSTR title, DWORD style, int x, int y, int w,
                       int h, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) override {
    // Logged before the failure switch, so a refused window still leaves its entry. The extended
    // style, parent, menu and parameter are left out of the text.
    log_.push_back("CreateWindowExW " + text(cls) + " " + text(title) + " " + std::to_string(style) +
                   " " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                   std::to_string(h));
    if (failCreateWindow) return nullptr;
    return EmulatedWin32Api::CreateWindowExW(exStyle, cls, title, style, x, y, w, h, parent, menu,
                                             instance, param);
  }
  BOOL DestroyWindow(HWND window) override {
    log_.push_back("DestroyWindow");
    return EmulatedWin32Api::DestroyWindow(window);
  }
  LRESULT DefWindowProcW(HWND window, UINT message, WPARAM w, LPARAM l) override {
    log_.push_back("DefWindowProcW " + std::to_string(message));
    // Answered here without reaching the base, so a test can tell that the default procedure's
    // result came back through the window procedure unchanged.
    if (message == kEchoMessage) return 4242;
    return EmulatedWin32Api::DefWindowProcW(window, message, w, l);
  }
  LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) override {
    log_.push_back("SetWindowLongPtrW " + std::to_string(index));
    return EmulatedWin32Api::SetWindowLongPtrW(window, index, value);
  }
  BOOL ShowWindow(HWND window, int command) override {
    log_.push_back("ShowWindow " + std::to_string(command));
    return EmulatedWin32Api::ShowWindow(window, command);
  }
  BOOL SetWindowPos(HWND window, HWND after, int x, int y, int w, int h, UINT flags) override {
    log_.push_back("SetWindowPos " + std::to_string(x) + " " + std::to_string(y) + " " +
                   std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(flags));
    return EmulatedWin32Api::SetWindowPos(window, after, x, y, w, h, flags);
  }
  BOOL MoveWindow(HWND window, int x, int y, int w, int h, BOOL repaint) override {
    log_.push_back("MoveWindow " + who(window) + " " + std::to_string(x) + " " + std::to_string(y) +
                   " " + std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(repaint));
    return EmulatedWin32Api::MoveWindow(window, x, y, w, h, repaint);
  }
  HWND SetFocus(HWND window) override {
    log_.push_back("SetFocus " + who(window));
    return EmulatedWin32Api::SetFocus(window);
  }
  HWND SetParent(HWND child, HWND parent) override {
    log_.push_back("SetParent " + who(child) + " " + who(parent));
    return EmulatedWin32Api::SetParent(child, parent);
  }
  void PostQuitMessage(int code) override {
    log_.push_back("PostQuitMessage " + std::to_string(code));
    EmulatedWin32Api::PostQuitMessage(code);
  }
  BOOL GetMessageW(MSG* message, HWND window, UINT min, UINT max) override {
    // The base call comes first because the entry holds its result. Whatever whenIdle sets off
    // during the wait is therefore logged ahead of this entry: a window shown by the first frame
    // gives "ShowWindow 1" and then "GetMessageW 1".
    const BOOL result = EmulatedWin32Api::GetMessageW(message, window, min, max);
    log_.push_back("GetMessageW " + std::to_string(result));
    return result;
  }
  BOOL TranslateMessage(const MSG* message) override {
    log_.push_back("TranslateMessage " + std::to_string(message->message));
    return EmulatedWin32Api::TranslateMessage(message);
  }
  LRESULT DispatchMessageW(const MSG* message) override {
    log_.push_back("DispatchMessageW " + std::to_string(message->message));
    return EmulatedWin32Api::DispatchMessageW(message);
  }
  // Answers from appsUseLightTheme and does not consult the base. The logged size is the one the
  // caller passed in, or 0 for a null pointer. Once a value is set, data must point to a DWORD.
  LSTATUS RegGetValueW(HKEY key, LPCWSTR subKey, LPCWSTR value, DWORD flags, LPDWORD type,
                       LPVOID data, LPDWORD size) override {
    log_.push_back("RegGetValueW " + std::string(key == HKEY_CURRENT_USER ? "HKCU " : "? ") +
                   text(subKey) + " " + text(value) + " " + std::to_string(flags) + " " +
                   std::to_string(size ? *size : 0));
    if (!appsUseLightTheme) return ERROR_FILE_NOT_FOUND;
    *static_cast<DWORD*>(data) = *appsUseLightTheme;
    return ERROR_SUCCESS;
  }
  // Reads the value as a BOOL whatever the attribute is, so value must be non-null and at least
  // that large.
  HRESULT DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) override {
    log_.push_back("DwmSetWindowAttribute " + std::to_string(attribute) + " " +
                   std::to_string(*static_cast<const BOOL*>(value)) + " " + std::to_string(size));
    return EmulatedWin32Api::DwmSetWindowAttribute(window, attribute, value, size);
  }

  // A message the default procedure answers with 4242.
  static constexpr UINT kEchoMessage = 0x0400;
  // The handle the engine fake gives its view.
  static HWND contentHandle() { return reinterpret_cast<HWND>(std::uintptr_t{0xC0} << 4); }

 protected:
  // With no callback set this returns false, so a loop with an empty queue ends and does not wait
  // for a message that cannot come.
  bool waitForMessages() override { return whenIdle && whenIdle(); }

 private:
  // Takes the entry ready-made and passes the scripted answer through, which keeps the simple
  // overrides to one expression.
  BOOL record(const std::string& entry, BOOL result) {
    log_.push_back(entry);
    return result;
  }
  static const char* streamName(std::FILE* s) { return s == stdout ? "stdout" : s == stderr ? "stderr" : "?"; }
  // Handle values are no use in an expected log, so they become roles. The content handle is
  // tested before IsWindow because the engine fake supplies it and no CreateWindowExW call made
  // it. All live windows share the name "host", and a destroyed one becomes "unknown".
  std::string who(HWND window) const {
    if (!window) return "null";
    if (window == contentHandle()) return "content";
    return IsWindow(window) ? "host" : "unknown";
  }
  HWND adoptForeign(HWND child, HWND parent) override { return nullptr; }
  // Accepts the engine's view and refuses other foreign handles. The rectangle is not kept here;
  // tests read it from the MoveWindow entry.
  bool moveForeign(HWND child, int, int, int, int) override { return child == contentHandle(); }

  Log& log_;
};

// Hands out fixed handles and keeps at most one pending frame callback. Nothing is drawn: the test
// decides when a frame arrives by calling reportFrame. The public fields before the methods script
// failures or gather what the host passed in.
class FakeEngineApi : public EngineApi {
 public:
  explicit FakeEngineApi(Log& log) : log_(log) {}

  // 96 is the unscaled Windows DPI, so sizes stay as given unless a test changes it.
  UINT dpi = 96;
  bool failCreate = false;
  // Creation still succeeds and counts as a live controller; only GetView gives null. The host
  // then has a controller to destroy on its failure path.
  bool withoutView = false;
  // Messages the engine's plugins answer, and their answers.
  std::map<UINT, LRESULT> answers;
  std::vector<std::string> entryArguments;
  std::vector<std::string> registrars;
  // Goes up on a successful creation and down on each destroy. Zero at the end means the two are
  // balanced; a leak leaves it above zero and an extra destroy below.
  int liveControllers = 0;

  // Runs the pending next-frame callback as the engine would.
  bool reportFrame() {
    if (!nextFrame_) return false;
    auto callback = nextFrame_;
    nextFrame_ = nullptr;
    callback(nextFrameData_);
    return true;
  }
  bool framePending() const { return nextFrame_ != nullptr; }

  TavrelViewControllerRef CreateViewController(int width, int height,
                                               const TavrelEngineProject& project) override {
    log_.push_back("Engine.Create " + std::to_string(width) + " " + std::to_string(height) + " " +
                   project.assets_path + " " + project.icu_data_path + " " + project.app_library_path);
    // The arguments are copied because the project's pointers need only last for this call. They
    // are taken before the failure switch, so a failed creation records them too.
    entryArguments.assign(project.entry_argv, project.entry_argv + project.entry_argc);
    if (failCreate) return nullptr;
    ++liveControllers;
    // The handles are addresses of plain int members, distinct and non-null but with nothing
    // behind them. Each creation returns the same one, so only liveControllers tells two creations
    // apart.
    return reinterpret_cast<TavrelViewControllerRef>(&controller_);
  }
  TavrelEngineRef GetEngine(TavrelViewControllerRef c) override {
    return c ? reinterpret_cast<TavrelEngineRef>(&engine_) : nullptr;
  }
  TavrelViewRef GetView(TavrelViewControllerRef c) override {
    return c && !withoutView ? reinterpret_cast<TavrelViewRef>(&view_) : nullptr;
  }
  HWND GetNativeWindow(TavrelViewRef) override {
    log_.push_back("Engine.GetNativeWindow");
    return RecordingWin32Api::contentHandle();
  }
  TavrelPluginRegistrarRef GetRegistrarForPlugin(TavrelEngineRef, const char* name) override {
    log_.push_back(std::string("Engine.Registrar ") + name);
    registrars.push_back(name);
    return reinterpret_cast<TavrelPluginRegistrarRef>(&registrar_);
  }
  // Only messages listed in answers are logged and handled. For the others it returns false and
  // leaves the result unwritten, so the caller must not use it.
  bool HandleTopLevelWindowProc(TavrelViewControllerRef, HWND, UINT message, WPARAM, LPARAM,
                                LRESULT* result) override {
    const auto it = answers.find(message);
    if (it == answers.end()) return false;
    log_.push_back("Engine.Answered " + std::to_string(message));
    *result = it->second;
    return true;
  }
  void ReloadSystemFonts(TavrelEngineRef) override { log_.push_back("Engine.ReloadSystemFonts"); }
  // A second call replaces a callback that has not run yet. The data pointer is handed back as it
  // is and must stay valid until the frame or the destroy.
  void SetNextFrameCallback(TavrelEngineRef, TavrelNextFrameCallback callback, void* data) override {
    log_.push_back("Engine.SetNextFrameCallback");
    nextFrame_ = callback;
    nextFrameData_ = data;
  }
  void ForceRedraw(TavrelViewControllerRef) override { log_.push_back("Engine.ForceRedraw"); }
  UINT GetDpiForMonitor(HMONITOR) override {
    log_.push_back("Engine.GetDpiForMonitor");
    return dpi;
  }
  void ResyncOutputStreams() override { log_.push_back("Engine.ResyncOutputStreams"); }
  void DestroyViewController(TavrelViewControllerRef) override {
    log_.push_back("Engine.Destroy");
    // Drops a waiting callback, since its data may belong to a window that is going away. A later
    // reportFrame then returns false.
    nextFrame_ = nullptr;
    --liveControllers;
  }
  // The delegate is not kept or called; plugin answers come from the answers map alone.
  void SetTopLevelMessageDelegate(TavrelPluginRegistrarRef, TavrelTopLevelMessageDelegate,
                                  void*) override {
    log_.push_back("Engine.SetTopLevelMessageDelegate");
  }

 private:
  Log& log_;
  int controller_ = 0, engine_ = 0, view_ = 0, registrar_ = 0;
  TavrelNextFrameCallback nextFrame_ = nullptr;
  void* nextFrameData_ = nullptr;
};

// Installs both fakes for a test's life.
class HostFakes {
 public:
  // Both fakes share this object's log. Use one HostFakes at a time: when an inner one ended, it
  // would leave null installed and not the outer one's fakes.
  HostFakes() : win32(log), engine(log) {
    SetWin32Api(&win32);
    SetEngineApi(&engine);
  }
  // The pointers are cleared before the members are destroyed. Host objects that still call either
  // API must be gone by then.
  ~HostFakes() {
    SetWin32Api(nullptr);
    SetEngineApi(nullptr);
  }
  // Must stay the first member: the fakes hold references to it, and members are destroyed in
  // reverse order, so it outlives them.
  Log log;
  RecordingWin32Api win32;
  FakeEngineApi engine;
};

}  // namespace host_testing
