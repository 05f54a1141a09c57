// Running the Qt event loop (and its animation timer) from a test for a while.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace mirvex::testing_pump {

// Runs the loop until `done` or `ms` have passed; whether `done` holds.
inline bool pump_until(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}
inline void pump(int ms) {
  pump_until([] { return false; }, ms);
}

}  // namespace mirvex::testing_pump
