/*
 * Starts named, detached Win32 threads. spawn_detached converts the name from WTF-8 and packs it
 * with the body into a heap ThreadStart, then passes its pointer to CreateThread. run_thread takes
 * ownership of that record, names the thread where the system allows it, and runs the body.
 */
#include "os/win32/windows_headers.h"

#include <memory>

#include "os/win32/wide_text_win.h"
#include "os/win32/win32_process_services.h"

namespace tandomar::os {
namespace {

struct ThreadStart {
  std::wstring name;
  std::function<void()> body;
};

// SetThreadDescription exists from Windows 10 1607 on; look it up so that
// the program still loads where it does not.
void set_current_thread_name(const std::wstring& name) {
  using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  const auto set_description = reinterpret_cast<SetThreadDescriptionFunction>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
  if (set_description != nullptr) set_description(GetCurrentThread(), name.c_str());
}

DWORD WINAPI run_thread(void* parameter) {
  // Owning the record here frees it once the body has returned.
  const std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(parameter));
  set_current_thread_name(start->name);
  start->body();
  return 0;
}

}  // namespace

bool Win32ThreadLauncher::spawn_detached(const std::string& name, std::function<void()> body) {
  auto start = std::make_unique<ThreadStart>(ThreadStart{wide_from_wtf8(name), std::move(body)});
  const HANDLE thread = CreateThread(nullptr, 0, run_thread, start.get(), 0, nullptr);
  // On failure `start` still owns the record, so it is freed on return and the body never runs.
  if (thread == nullptr) return false;
  (void)start.release();  // The thread owns it now.
  // Closing the handle drops only this reference; the thread keeps running, detached.
  CloseHandle(thread);
  return true;
}

}  // namespace tandomar::os
