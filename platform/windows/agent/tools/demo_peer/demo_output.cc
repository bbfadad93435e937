#include "demo_peer/demo_output.h"

#include <iostream>

#include <nlohmann/json.hpp>

namespace tandomar::demo_peer {

void print_caption(std::string_view caption) {
  std::cout << "==== " << caption << "\n\n" << std::flush;
}

void print_frame(std::string_view direction, std::string_view payload, bool compact) {
  const nlohmann::ordered_json json =
      nlohmann::ordered_json::parse(payload, nullptr, /*allow_exceptions=*/false);
  if (compact) {
    std::string line = json.is_discarded() ? std::string(payload) : json.dump();
    // The status every success carries says nothing new from one input
    // event to the next; it is shown in full elsewhere.
    if (!json.is_discarded() && json.contains("status")) {
      nlohmann::ordered_json shortened = json;
      shortened["status"] = "...";
      line = shortened.dump();
    }
    std::cout << "  " << direction << ": " << line << "\n";
  } else {
    std::cout << "---- " << direction << " (" << payload.size() << " bytes)\n"
              << (json.is_discarded() ? std::string(payload) : json.dump(2)) << "\n\n";
  }
  std::cout << std::flush;
}

}  // namespace tandomar::demo_peer
