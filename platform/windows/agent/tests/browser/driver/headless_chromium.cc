/*
 * Launches headless Chromium in its own process group with the DevTools pipe on descriptors 3 and
 * 4, and moves those ends into a DevToolsPipe. attach_to_extension must run first: it finds the
 * extension's service worker target, attaches through a flattened session and waits until
 * globalThis.runScenario exists. run_scenario then evaluates that function in the worker's session
 * and unwraps the value. Failures come back as a JSON object with a "driverError" member rather
 * than as exceptions.
 */
#include "browser/driver/headless_chromium.h"

#include <unistd.h>

#include <fstream>
#include <thread>
#include <vector>

namespace tandomar::browser_tests {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// CALL_LIMIT bounds each protocol call; CLOSE_LIMIT bounds both the close command and the wait for
// exit.
constexpr auto CALL_LIMIT = 30s;
constexpr auto CLOSE_LIMIT = 10s;
// Descriptors the browser reads its commands from and writes its replies to.
constexpr int BROWSER_COMMANDS_FD = 3;
// With --remote-debugging-pipe, Chromium reads commands from descriptor 3 and writes replies to
// descriptor 4.
constexpr int BROWSER_REPLIES_FD = 4;

std::vector<std::string> chromium_argv(const ChromiumLaunch& launch) {
  return {launch.program, "--headless=new",
          // We run as root in CI, where the sandbox cannot start.
          "--no-sandbox", "--disable-background-networking", "--disable-component-update",
          "--disable-sync", "--no-first-run", "--disable-quic", "--remote-debugging-pipe",
          "--user-data-dir=" + launch.profile.string(),
          "--load-extension=" + launch.extension.string(), "about:blank"};
}

// reply is null when no reply arrived, so the object always has both members.
nlohmann::json driver_error(std::string what, const std::optional<nlohmann::json>& reply) {
  return {{"driverError", std::move(what)}, {"reply", reply.value_or(nullptr)}};
}

}  // namespace

std::unique_ptr<HeadlessChromium> HeadlessChromium::start(const ChromiumLaunch& launch) {
  using child_process::Direction;
  using child_process::Pipe;
  // Its own process group, so that closing it reaches every helper process.
  std::unique_ptr<child_process::ChildProcess> browser = child_process::ChildProcess::start(
      {.argv = chromium_argv(launch),
       .own_process_group = true,
       .descriptors = {{STDIN_FILENO, child_process::NullDevice{}},
                       {STDOUT_FILENO, child_process::TruncatedFile{launch.log.string()}},
                       {STDERR_FILENO, child_process::SameAs{STDOUT_FILENO}},
                       {BROWSER_COMMANDS_FD, Pipe{Direction::ToChild}},
                       {BROWSER_REPLIES_FD, Pipe{Direction::FromChild}}}});
  if (!browser) return nullptr;
  // release_pipe hands over the parent's ends of the pipes, and pipe_ closes them in its
  // destructor.
  const int commands = browser->release_pipe(BROWSER_COMMANDS_FD);
  const int replies = browser->release_pipe(BROWSER_REPLIES_FD);
  return std::unique_ptr<HeadlessChromium>(
      new HeadlessChromium(std::move(browser), commands, replies, launch.log));
}

HeadlessChromium::HeadlessChromium(std::unique_ptr<child_process::ChildProcess> browser,
                                   int commands, int replies, std::filesystem::path log)
    : browser_(std::move(browser)), pipe_(commands, replies), log_(std::move(log)) {}

HeadlessChromium::~HeadlessChromium() {
  (void)pipe_.call("Browser.close", nlohmann::json::object(), {}, CLOSE_LIMIT);
  // A browser that does not go is killed, group and all, as browser_ goes.
  (void)browser_->wait_until(Clock::now() + CLOSE_LIMIT);
}

bool HeadlessChromium::attach_to_extension(std::string_view extension_id,
                                           std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  std::optional<std::string> target;
  // Polls every 100 ms, because the worker target appears only once the extension has loaded. Each
  // call inside can take up to CALL_LIMIT on its own.
  while (!(target = service_worker_target(extension_id))) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(100ms);
  }
  const std::optional<nlohmann::json> attached = pipe_.call(
      "Target.attachToTarget", {{"targetId", *target}, {"flatten", true}}, {}, CALL_LIMIT);
  if (!attached) return false;
  session_id_ = (*attached)["result"].value("sessionId", "");
  if (session_id_.empty()) return false;
  // Uses the same deadline as the search above, so limit covers both waits.
  while (!scenarios_defined()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

std::optional<std::string> HeadlessChromium::service_worker_target(std::string_view extension_id) {
  const std::optional<nlohmann::json> targets =
      pipe_.call("Target.getTargets", nlohmann::json::object(), {}, CALL_LIMIT);
  if (!targets) return std::nullopt;
  const std::string origin = "chrome-extension://" + std::string(extension_id) + "/";
  for (const nlohmann::json& target : (*targets)["result"].value("targetInfos", nlohmann::json())) {
    if (target.value("type", "") == "service_worker" &&
        target.value("url", "").starts_with(origin)) {
      return target.value("targetId", "");
    }
  }
  return std::nullopt;
}

bool HeadlessChromium::scenarios_defined() {
  const std::optional<nlohmann::json> reply =
      pipe_.call("Runtime.evaluate",
                 {{"expression", "typeof globalThis.runScenario"}, {"returnByValue", true}},
                 session_id_, CALL_LIMIT);
  // The evaluation's value sits under result.result; a missing reply or a value other than
  // "function" gives false.
  return reply && (*reply)["result"]["result"].value("value", "") == "function";
}

std::optional<int> HeadlessChromium::start_scenario(std::string_view name,
                                                    const nlohmann::json& args) {
  // The name is JSON-encoded, so any quotes in it are escaped, and args are written as a JSON
  // literal, which is also valid JavaScript.
  const std::string expression =
      "globalThis.runScenario(" + nlohmann::json(name).dump() + ", " + args.dump() + ")";
  // awaitPromise makes the reply wait for the scenario's promise. Only the command is sent here;
  // scenario_result waits for its reply.
  return pipe_.send("Runtime.evaluate",
                    {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}},
                    session_id_);
}

nlohmann::json HeadlessChromium::scenario_result(int call, std::chrono::milliseconds limit) {
  const std::optional<nlohmann::json> reply = pipe_.reply(call, limit);
  if (!reply) return driver_error("no result in time", reply);
  // A reply without "result" is a protocol error, and exceptionDetails means the scenario threw or
  // its promise was rejected.
  if (!reply->contains("result") || (*reply)["result"].contains("exceptionDetails")) {
    return driver_error("the scenario failed", reply);
  }
  // A scenario that returns nothing gives null.
  return (*reply)["result"]["result"].value("value", nlohmann::json());
}

nlohmann::json HeadlessChromium::run_scenario(std::string_view name, const nlohmann::json& args,
                                              std::chrono::milliseconds limit) {
  const std::optional<int> call = start_scenario(name, args);
  if (!call) return driver_error("the browser is gone", std::nullopt);
  return scenario_result(*call, limit);
}

std::string HeadlessChromium::log_tail(std::size_t bytes) const {
  // Headless Chromium finds no D-Bus in a container and says so many times
  // a second; those lines would bury everything else.
  std::ifstream file(log_, std::ios::binary);
  std::string text;
  for (std::string line; std::getline(file, line);) {
    if (line.find(":ERROR:dbus/") == std::string::npos) text += line + "\n";
  }
  // Lines are kept whole while filtering, but the last `bytes` bytes taken here can start in the
  // middle of a line.
  return text.size() > bytes ? text.substr(text.size() - bytes) : text;
}

}  // namespace tandomar::browser_tests
