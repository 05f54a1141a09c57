// The entry points' precondition: they run on the thread of the process's QApplication.
#pragma once

namespace mirvex::lib {

// Stops the process with "<what> must run on the main thread" when called elsewhere, or before
// the program has made its QApplication.
void require_main_thread(const char* what);

}  // namespace mirvex::lib
