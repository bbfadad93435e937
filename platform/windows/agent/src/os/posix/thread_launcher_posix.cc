#include <pthread.h>

#include <system_error>
#include <thread>

#include "os/posix/posix_process_services.h"

namespace tandomar::os {
namespace {

// Linux keeps at most 15 bytes of a thread name.
constexpr std::size_t MAX_THREAD_NAME_BYTES = 15;

}  // namespace

bool PosixThreadLauncher::spawn_detached(const std::string& name, std::function<void()> body) {
  try {
    std::thread thread([name, body = std::move(body)] {
      pthread_setname_np(pthread_self(), name.substr(0, MAX_THREAD_NAME_BYTES).c_str());
      body();
    });
    thread.detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace tandomar::os
