// The soak's random user: keys tapped, held and held in groups, the pointer
// moved and clicked on shapes, icons, the palette, the screen's edges and
// outside the window, the close button, screenshots for the backdrop prompt,
// and now and then undo followed by redo with the history compared.
// Prompts and questions are answered by the session (soak_dialogues.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "soak_session.h"

namespace vexlo_soak {

// Above this many vertices the user answers New with yes, so that mirroring
// (which doubles the shape) cannot make the frames slow.
inline constexpr int32_t kVertexCap = 1500;

// Gives random input until the session has run `frames` frames in all, a
// check failed, or keepGoing() says to stop (checked between steps).
template <typename KeepGoing>
void runRandomUser(Session& session, int64_t frames, KeepGoing keepGoing);

// What the user carries from one step to the next.
struct RandomUser {
  std::vector<std::string> background;  // keys held across steps, let go of later
};

// One step of input and the frames it runs; false once a check failed.
bool randomStep(Session& session, RandomUser& user);

template <typename KeepGoing>
void runRandomUser(Session& session, int64_t frames, KeepGoing keepGoing) {
  RandomUser user;
  while (session.stats().frames < frames && keepGoing()) {
    if (!randomStep(session, user)) return;
  }
}

}  // namespace vexlo_soak
