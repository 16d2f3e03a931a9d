// When the next frame may go out to a display that takes time to show one
// (a terminal on a slow line). Pure: the display tells it when a frame was
// written and when a status request went out, the key decoder tells it of
// each answer, and the display asks it how long the next frame must wait.
// The times are any one steady clock's.
//
// The rules:
// - Write time: the next frame waits kWriteTimeFactor times as long as the
//   last one took to write, and at least kShortestInterval, so that a slow
//   terminal is never sent more than it can show and a key still gets
//   through at once.
// - One frame in flight: a frame ends with a status request, and while its
//   answer is awaited the next frame waits, up to kAnswerWait after the
//   request.
// - Late answers: once kAnswerWait has passed the awaited answers are given
//   up on and the next frame goes out; an answer that comes later is taken
//   for the answer to whatever request is awaited then, if any.
// - Giving up: a display that has never answered, after kUnansweredLimit
//   requests given up on, is not asked again; only the write time paces it.
#pragma once

#include "console/platform/platform.hpp"

#include <chrono>

namespace hb::platform {

class FramePacer {
public:
  static constexpr Duration kShortestInterval = std::chrono::milliseconds(16);
  static constexpr int kWriteTimeFactor = 3;
  static constexpr Duration kAnswerWait = std::chrono::milliseconds(250);
  static constexpr int kUnansweredLimit = 3;

  // A frame was written out from `begun` to `done`.
  void frameWritten(Time begun, Time done);
  // Whether a frame just written should end with a status request.
  bool asking() const { return asking_; }
  // A status request went out at `at`.
  void requestSent(Time at);
  // An answer to a status request came.
  void answerCame();
  // The least time from the start of the last frame's write to the next
  // frame, as it stands at `now`. Gives up on answers awaited too long.
  Duration frameInterval(Time now);
  // The display starts over (new size, resumed): no answer is awaited.
  void forgetRequests() { awaited_ = 0; }

  // Requests sent whose answers have not come and are not given up on.
  int awaitedAnswers() const { return awaited_; }

private:
  Duration writeInterval_ = kShortestInterval;
  bool asking_ = true;
  bool everAnswered_ = false;
  int givenUp_ = 0; // requests given up on while nothing ever answered
  int awaited_ = 0;
  Time writtenAt_{}, askedAt_{};
};

} // namespace hb::platform
