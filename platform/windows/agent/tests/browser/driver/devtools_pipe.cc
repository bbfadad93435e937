/*
 * Speaks the DevTools protocol over two descriptors that it owns and closes. send numbers each
 * command from next_id_ and writes it ended by a NUL byte. next_message cuts NUL-ended JSON texts
 * out of unread_ and reads more only when none is complete. reply pulls messages until it finds
 * the one whose id matches.
 */
#include "browser/driver/devtools_pipe.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace tandomar::browser_tests {

DevToolsPipe::DevToolsPipe(int commands, int replies) : commands_(commands), replies_(replies) {}

DevToolsPipe::~DevToolsPipe() {
  ::close(commands_);
  ::close(replies_);
}

std::optional<int> DevToolsPipe::send(std::string_view method, const nlohmann::json& params,
                                      std::string_view session_id) {
  // Ids start at 1, so events, which carry no id and read as 0 in reply, never match a command.
  const int id = next_id_++;
  nlohmann::json message = {{"id", id}, {"method", method}, {"params", params}};
  if (!session_id.empty()) message["sessionId"] = session_id;
  std::string text = message.dump();
  text.push_back('\0');
  // Loops over short writes and retries a write that a signal interrupted. Any other error, or a
  // zero count, is taken as a closed pipe.
  for (std::size_t written = 0; written < text.size();) {
    const ssize_t count = ::write(commands_, text.data() + written, text.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return std::nullopt;
    written += static_cast<std::size_t>(count);
  }
  return id;
}

std::optional<nlohmann::json> DevToolsPipe::reply(int id, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::optional<nlohmann::json> message = next_message(deadline)) {
    // Every other message read here is dropped, events and replies to other commands alike, so a
    // later reply() for one of those ids will not see it.
    if (message->value("id", 0) == id) return message;
  }
  return std::nullopt;
}

std::optional<nlohmann::json> DevToolsPipe::call(std::string_view method,
                                                 const nlohmann::json& params,
                                                 std::string_view session_id,
                                                 std::chrono::milliseconds limit) {
  const std::optional<int> id = send(method, params, session_id);
  if (!id) return std::nullopt;
  return reply(*id, limit);
}

std::optional<nlohmann::json> DevToolsPipe::next_message(
    std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    // A single read can leave several messages in unread_, plus part of the next one. Texts that
    // fail to parse are skipped.
    const std::size_t end = unread_.find('\0');
    if (end != std::string::npos) {
      nlohmann::json message = nlohmann::json::parse(unread_.substr(0, end), nullptr, false);
      unread_.erase(0, end + 1);
      if (!message.is_discarded()) return message;
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // One deadline covers every read in this call, and poll gets the time left in milliseconds.
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{replies_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    char buffer[65536];
    const ssize_t count = ::read(replies_, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    // A read of 0 means the browser has closed its end.
    if (count <= 0) return std::nullopt;
    unread_.append(buffer, static_cast<std::size_t>(count));
  }
}

}  // namespace tandomar::browser_tests
