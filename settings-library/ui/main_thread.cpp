#include "ui/main_thread.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <cstdlib>

namespace mirvex::lib {

void require_main_thread(const char* what) {
  const QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() == app->thread()) return;
  std::fprintf(stderr, "%s must run on the main thread\n", what);
  std::abort();
}

}  // namespace mirvex::lib
