// Drives the real input adapter, over the real SendInput seam, from
// commands on standard input, and reports every record that reaches the
// low-level mouse and keyboard hooks.
//
// It first writes "ready" once its hooks are in place. Commands, one per
// line; each is answered "ok" or "error <text>":
//   start LEFT TOP WIDTH HEIGHT   a new adapter for that display rectangle
//   move X Y                      absolute pointer move, fractions 0..1
//   button N down|up
//   scroll VERTICAL HORIZONTAL
//   key USAGE MODIFIER_BYTE down|up
//   release-all
//   drop                          drop the adapter, which releases its input
//   user-move DX DY               one absolute move (0..65535) sent without
//                                 our mark, as the local user's would be
//   exit
// Hook records, as they arrive:
//   mouse EVENT x=X y=Y data=D injected=0|1 extra=N
//   key down|up vk=V scan=S extended=0|1 injected=0|1 extra=N
//
// The hooks report every record but swallow only those marked as the
// host's (extra=100), whoever injected them: the host's input never lands
// on the shared test desktop or changes its key state, while the local
// user's (xdotool's) goes on to its windows and shortcuts.
//
// Without any "start" the probe only watches: it reports what the hooks
// see, from this program or any other, until "exit" or the end of its
// input.

#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "input/input_adapter.h"
#include "native_host/channel.h"
#include "os/input_injection.h"
#include "os/process_services.h"
#include "os/win32/windows_headers.h"

namespace {

using tandomar::native_host::make_channel;
using tandomar::native_host::ReceiveStatus;
using tandomar::native_host::Sender;
namespace input = tandomar::input;

enum class ProbeMessageKind { HookRecord, HooksReady, HooksFailed, Command, EndOfInput };

struct ProbeMessage {
  ProbeMessageKind kind;
  std::string text;
};

// The hook thread's way out; hook procedures get no context of their own.
thread_local Sender<ProbeMessage>* hook_sender = nullptr;

std::string_view mouse_event_name(WPARAM message) {
  switch (message) {
    case WM_MOUSEMOVE:
      return "move";
    case WM_LBUTTONDOWN:
      return "left-down";
    case WM_LBUTTONUP:
      return "left-up";
    case WM_RBUTTONDOWN:
      return "right-down";
    case WM_RBUTTONUP:
      return "right-up";
    case WM_MBUTTONDOWN:
      return "middle-down";
    case WM_MBUTTONUP:
      return "middle-up";
    case WM_XBUTTONDOWN:
      return "x-down";
    case WM_XBUTTONUP:
      return "x-up";
    case WM_MOUSEWHEEL:
      return "wheel";
    case WM_MOUSEHWHEEL:
      return "hwheel";
    default:
      return "other";
  }
}

// Swallows a record carrying the host's mark; passes every other one on.
LRESULT pass_unless_ours(ULONG_PTR extra_info, int code, WPARAM message, LPARAM data) {
  if (extra_info == input::INJECTED_INPUT_MARK) return 1;
  return CallNextHookEx(nullptr, code, message, data);
}

LRESULT CALLBACK mouse_hook(int code, WPARAM message, LPARAM data) {
  if (code != HC_ACTION) return CallNextHookEx(nullptr, code, message, data);
  const auto* record = reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
  std::ostringstream line;
  line << "mouse " << mouse_event_name(message) << " x=" << record->pt.x << " y=" << record->pt.y
       << " data=" << static_cast<short>(HIWORD(record->mouseData))
       << " injected=" << ((record->flags & LLMHF_INJECTED) != 0 ? 1 : 0)
       << " extra=" << record->dwExtraInfo;
  hook_sender->send({ProbeMessageKind::HookRecord, line.str()});
  return pass_unless_ours(record->dwExtraInfo, code, message, data);
}

LRESULT CALLBACK keyboard_hook(int code, WPARAM message, LPARAM data) {
  if (code != HC_ACTION) return CallNextHookEx(nullptr, code, message, data);
  const auto* record = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
  std::ostringstream line;
  line << "key " << ((record->flags & LLKHF_UP) != 0 ? "up" : "down") << " vk=" << record->vkCode
       << " scan=" << record->scanCode
       << " extended=" << ((record->flags & LLKHF_EXTENDED) != 0 ? 1 : 0)
       << " injected=" << ((record->flags & LLKHF_INJECTED) != 0 ? 1 : 0)
       << " extra=" << record->dwExtraInfo;
  hook_sender->send({ProbeMessageKind::HookRecord, line.str()});
  return pass_unless_ours(record->dwExtraInfo, code, message, data);
}

// Low-level hooks are called on the thread that installed them, through its
// message loop, which runs until the process ends.
void run_hooks(Sender<ProbeMessage> sender) {
  hook_sender = &sender;
  const HINSTANCE module = GetModuleHandleW(nullptr);
  const HHOOK mouse = SetWindowsHookExW(WH_MOUSE_LL, mouse_hook, module, 0);
  const HHOOK keyboard = SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook, module, 0);
  if (mouse == nullptr || keyboard == nullptr) {
    sender.send({ProbeMessageKind::HooksFailed, {}});
    return;
  }
  // Make sure the thread has a message queue before anyone injects.
  MSG message;
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
  sender.send({ProbeMessageKind::HooksReady, {}});
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
}

void read_commands(tandomar::os::ByteInput& input, Sender<ProbeMessage> sender) {
  std::string pending;
  char buffer[512];
  for (;;) {
    const auto read = input.read(buffer);
    if (!read || *read == 0) break;
    pending.append(buffer, *read);
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      sender.send({ProbeMessageKind::Command, std::move(line)});
    }
  }
  sender.send({ProbeMessageKind::EndOfInput, {}});
}

std::optional<long long> number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 0);
  if (*end != '\0') return std::nullopt;
  return value;
}

std::optional<float> fraction(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const float value = std::strtof(text.c_str(), &end);
  if (*end != '\0') return std::nullopt;
  return value;
}

std::optional<bool> is_down(const std::string& text) {
  if (text == "down") return true;
  if (text == "up") return false;
  return std::nullopt;
}

class Probe {
 public:
  // The reply line to one command; empty when the probe should exit.
  std::string run(const std::string& command) {
    std::istringstream words(command);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) return "error empty command";
    if (w[0] == "exit") return {};
    if (w[0] == "start" && w.size() == 5) return start(w);
    if (w[0] == "drop" && w.size() == 1) {
      adapter_.reset();
      return "ok";
    }
    if (w[0] == "user-move" && w.size() == 3) return user_move(w);
    if (!adapter_) return "error no adapter";
    if (w[0] == "release-all" && w.size() == 1) return reply(adapter_->release_all_input());
    const std::optional<input::InputEvent> event = parse_event(w);
    if (!event) return "error bad command";
    return reply(adapter_->apply_input_event(*event));
  }

 private:
  std::string start(const std::vector<std::string>& w) {
    const auto left = number(w[1]), top = number(w[2]), width = number(w[3]), height = number(w[4]);
    if (!left || !top || !width || !height) return "error bad command";
    input::DisplayRecord display;
    display.left = static_cast<std::int32_t>(*left);
    display.top = static_cast<std::int32_t>(*top);
    display.width = static_cast<std::uint32_t>(*width);
    display.height = static_cast<std::uint32_t>(*height);
    display.primary = true;
    adapter_.reset();
    auto started = input::start_input_adapter(display, tandomar::os::system_input_injection());
    if (!started) return start_error_reply(started.error());
    adapter_.emplace(std::move(started).value());
    return "ok";
  }

  static std::string user_move(const std::vector<std::string>& w) {
    const auto dx = number(w[1]), dy = number(w[2]);
    if (!dx || !dy) return "error bad command";
    const tandomar::os::MouseRecord record{.dx = static_cast<std::int32_t>(*dx),
                                           .dy = static_cast<std::int32_t>(*dy),
                                           .mouse_data = 0,
                                           .flags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE,
                                           .time = 0,
                                           .extra_info = 0};
    if (tandomar::os::system_input_injection().send_mouse(record) != 1) return "error not sent";
    return "ok";
  }

  static std::string start_error_reply(input::AdapterStartError error) {
    switch (error) {
      case input::AdapterStartError::DisplayOutOfRange:
        return "error display out of range";
      case input::AdapterStartError::DisplayNotAtOrigin:
        return "error display not at origin";
    }
    return "error adapter did not start";
  }

  static std::optional<input::InputEvent> parse_event(const std::vector<std::string>& w) {
    if (w[0] == "move" && w.size() == 3) {
      const auto x = fraction(w[1]), y = fraction(w[2]);
      if (!x || !y) return std::nullopt;
      return input::PointerMove{"", input::PointerMode::Absolute, *x, *y};
    }
    if (w[0] == "button" && w.size() == 3) {
      const auto n = number(w[1]);
      const auto down = is_down(w[2]);
      if (!n || !down) return std::nullopt;
      return input::PointerButton{static_cast<std::uint8_t>(*n), *down};
    }
    if (w[0] == "scroll" && w.size() == 3) {
      const auto vertical = number(w[1]), horizontal = number(w[2]);
      if (!vertical || !horizontal) return std::nullopt;
      return input::Scroll{static_cast<std::int32_t>(*vertical),
                           static_cast<std::int32_t>(*horizontal)};
    }
    if (w[0] == "key" && w.size() == 4) {
      const auto usage = number(w[1]), modifiers = number(w[2]);
      const auto down = is_down(w[3]);
      if (!usage || !modifiers || !down) return std::nullopt;
      return input::Key{static_cast<std::uint8_t>(*usage), static_cast<std::uint8_t>(*modifiers),
                        *down};
    }
    return std::nullopt;
  }

  // The adapter's typed cause, named here: the adapter keeps no text.
  static std::string reply(const tandomar::Result<void, input::AdapterError>& result) {
    if (result) return "ok";
    const auto* failed = std::get_if<input::OperationFailed>(&result.error());
    if (!failed) return "error unsupported event";
    switch (failed->failure) {
      case input::OperationFailure::NotAllSent:
        return "error not all sent";
      case input::OperationFailure::ScanCodeOutOfRange:
        return "error scan code out of range";
      case input::OperationFailure::UnusableDisplaySize:
        return "error unusable display size";
    }
    return "error adapter failed";
  }

  std::optional<input::InputAdapter> adapter_;
};

}  // namespace

int main() {
  const tandomar::os::ProcessServices services = tandomar::os::system_process_services();
  auto [sender, receiver] = make_channel<ProbeMessage>();
  const auto write_line = [&services](const std::string& line) {
    (void)services.standard_output.write_all(line + "\n");
  };
  if (!services.threads.spawn_detached("input-probe-hooks",
                                       [hooks = sender] { run_hooks(hooks); })) {
    write_line("error hook thread");
    return 1;
  }
  bool reading = false;
  Probe probe;
  for (;;) {
    auto [status, message] = receiver.receive_for(std::chrono::milliseconds(1000));
    if (status == ReceiveStatus::TimedOut) continue;
    if (status == ReceiveStatus::Disconnected) return 1;
    switch (message->kind) {
      case ProbeMessageKind::HookRecord:
        write_line(message->text);
        break;
      case ProbeMessageKind::HooksFailed:
        write_line("error hooks");
        return 1;
      case ProbeMessageKind::HooksReady:
        // Commands are taken only once the hooks can see their records.
        if (!reading) {
          reading = services.threads.spawn_detached(
              "input-probe-commands", [commands = sender, &input = services.standard_input] {
                read_commands(input, commands);
              });
          write_line(reading ? "ready" : "error command thread");
          if (!reading) return 1;
        }
        break;
      case ProbeMessageKind::Command: {
        const std::string reply = probe.run(message->text);
        if (reply.empty()) {
          write_line("ok");
          return 0;
        }
        write_line(reply);
        break;
      }
      case ProbeMessageKind::EndOfInput:
        return 0;
    }
  }
}
