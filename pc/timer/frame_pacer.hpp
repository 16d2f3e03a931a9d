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
// - One frame in flight: a frame ends with a status request, and the next
//   frame waits until every request sent has been answered. Answers come
//   in the order of the requests, so one that is late is still owed, and
//   counted as such, even once it is no longer waited for.
// - Late answers: a display that has answered before is waited for however
//   slow its line (up to kLostAnswerWait after the last request, past
//   which the answers owed are taken as lost; a display asks once before
//   its first frame, to know that early). One that has not answered
//   yet is waited for up to kAnswerWait after each request, then the next
//   frame goes out.
// - Giving up: a display that has never answered, after kUnansweredLimit
//   requests given up on, is not asked again; only the write time paces it.
//   An answer that comes after all has it asked again.
#pragma once

#include "pc/timer/time.hpp"

#include <chrono>

namespace hb::pc {

class FramePacer {
public:
  static constexpr Duration kShortestInterval = std::chrono::milliseconds(16);
  static constexpr int kWriteTimeFactor = 3;
  static constexpr Duration kAnswerWait = std::chrono::milliseconds(250);
  static constexpr Duration kLostAnswerWait = std::chrono::seconds(30);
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
  // The display starts over after its answers were read away or are lost
  // (given back and taken again): no answer is owed.
  void forgetRequests() { owed_ = 0; }

  // Requests sent whose answers have not come, waited for or not.
  int owedAnswers() const { return owed_; }

private:
  Duration writeInterval_ = kShortestInterval;
  bool asking_ = true;
  bool everAnswered_ = false;
  int givenUp_ = 0; // requests given up on while nothing ever answered
  int owed_ = 0;
  bool waiting_ = false; // the next frame waits for the answers owed
  Time writtenAt_{}, askedAt_{};
};

} // namespace hb::pc
