#ifndef TANDOMAR_OS_THREAD_LAUNCHER_H_
#define TANDOMAR_OS_THREAD_LAUNCHER_H_

#include <functional>
#include <string>

namespace tandomar::os {

// Starts threads that nobody joins: they end by themselves, or with the
// process.
class ThreadLauncher {
 public:
  virtual ~ThreadLauncher() = default;
  // Returns false when the thread could not be created.
  virtual bool spawn_detached(const std::string& name, std::function<void()> body) = 0;
};

}  // namespace tandomar::os

#endif  // TANDOMAR_OS_THREAD_LAUNCHER_H_
