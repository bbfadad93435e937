#ifndef TANDOMAR_OS_WIN32_INJECTED_INPUT_GUARD_WIN_H_
#define TANDOMAR_OS_WIN32_INJECTED_INPUT_GUARD_WIN_H_

#include "os/win32/windows_headers.h"

namespace tandomar::os {

// While it lives, keyboard and mouse input that a host injected (marked
// INJECTED_INPUT_MARK) is dropped before it reaches any window; everything
// else, the local user's and that of on-screen keyboards and other
// accessibility tools, passes. Its low-level hooks are called through the
// message loop of the thread that made it, so that thread must keep
// pumping (a modal box does) for as long as it lives.
class InjectedInputGuard {
 public:
  InjectedInputGuard();
  ~InjectedInputGuard();
  InjectedInputGuard(const InjectedInputGuard&) = delete;
  InjectedInputGuard& operator=(const InjectedInputGuard&) = delete;

 private:
  HHOOK keyboard_ = nullptr;
  HHOOK mouse_ = nullptr;
};

}  // namespace tandomar::os

#endif  // TANDOMAR_OS_WIN32_INJECTED_INPUT_GUARD_WIN_H_
