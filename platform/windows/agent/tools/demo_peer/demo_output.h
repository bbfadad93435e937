#ifndef TANDOMAR_TOOLS_DEMO_PEER_DEMO_OUTPUT_H_
#define TANDOMAR_TOOLS_DEMO_PEER_DEMO_OUTPUT_H_

#include <string_view>

// How the demo tells its story: a caption before each step, then every
// frame that crosses the connection.
namespace tandomar::demo_peer {

// One line a newcomer can follow, set apart from the frames.
void print_caption(std::string_view caption);

// A frame as JSON, indented; with `compact`, on one line.
void print_frame(std::string_view direction, std::string_view payload, bool compact = false);

}  // namespace tandomar::demo_peer

#endif  // TANDOMAR_TOOLS_DEMO_PEER_DEMO_OUTPUT_H_
