// Ctrl-C, SIGTERM and SIGHUP during a move: the move is cancelled at its next
// chunk of rows (the target drops what it made, as after a failure), then
// the program says so and ends by the same signal, so that the shell sees
// the status it asked for.
#pragma once

#include "targets/move.h"

namespace kelvara::app {

// While it lives, the three signals only note that they came (the calls
// under way go on); its destructor puts back what was there before.
class InterruptionWatch final {
public:
    InterruptionWatch();
    ~InterruptionWatch();
    InterruptionWatch(const InterruptionWatch&) = delete;
    InterruptionWatch& operator=(const InterruptionWatch&) = delete;

    // The signal that came, 0 for none.
    int signal() const;
    // When a signal came: says so and what became of the move on standard
    // error, puts back the signal's default action and raises it again (the
    // program ends by it); else returns.
    void endByTheSignal(const targets::MoveSummary& summary, const std::string& target);
};

} // namespace kelvara::app
