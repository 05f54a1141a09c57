// A QApplication on Qt's off-screen platform over a fresh configuration folder, for tests that
// drive the settings library's windows in process.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <functional>

namespace mirvex::testing_ui {

class UiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    char tmpl[] = "/tmp/mirvex-ui-XXXXXX";
    config = ::mkdtemp(tmpl);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("HOME", config.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "settings_ui_test";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
  }
  void TearDown() override {
    delete app;
    std::filesystem::remove_all(config);
  }
  static inline std::filesystem::path config;
  static inline QApplication* app = nullptr;
};

// Runs the event loop until `done` holds or 5 s passed; whether it held.
inline bool wait_for(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 5000) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return done();
}

}  // namespace mirvex::testing_ui
