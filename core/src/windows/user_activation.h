// When a page may take a step out of its window (hand an address to the system browser): only on
// the person's activation of that window, as browsers grant pop-ups. A click or key in the window,
// or a navigation the web engine marks as the person's gesture, allows one such step within the
// next five seconds (so "click, fetch, then go" still works); steps come at most once a second,
// and whatever a page asks beyond that is dropped.
#pragma once

#include <chrono>
#include <optional>

namespace corvella::core {

class UserActivation {
 public:
  using Instant = std::chrono::steady_clock::time_point;

  static constexpr std::chrono::milliseconds kLasts{5000};
  static constexpr std::chrono::milliseconds kSpacing{1000};

  // The person clicked, typed or made a gesture in the window at `at`.
  void note_input(Instant at);

  // Whether a step out of the window may be taken at `at`; taking it uses up the activation it
  // rests on. A refused step changes nothing.
  bool take(Instant at);

 private:
  std::optional<Instant> unused_input_;
  std::optional<Instant> last_step_;
};

}  // namespace corvella::core
