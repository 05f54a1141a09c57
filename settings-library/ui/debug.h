// The debug channel: while the preference `debug` is true the library listens on the session
// bus for the signal `command` of the interface BUNDLE_ID + ".debug" (any path, any sender),
// whose one string argument is a command (model/debug_command.h), and runs it on the main
// thread: the settings window, the look editor and its scripted drags, preference writes, the
// first-run guide, the updater, the status item, scripted switcher sequences (ui/debug_tools),
// and screenshots and window lists written under /tmp.
//
//   dbus-send --session --type=signal / org.mirvex.mirvex.debug.command string:edit:0
#pragma once

#include <QObject>
#include <QString>

namespace mirvex::lib::debug {

inline constexpr const char* MEMBER = "command";
inline constexpr const char* CAPTURE_DIR = "/tmp/mirvex-capture";
inline constexpr const char* SCREEN_DIR = "/tmp/mirvex-screen";
inline constexpr const char* DRAG_DIR = "/tmp/mirvex-drag";

// BUNDLE_ID + ".debug".
QString interface_name();
// Starts listening, once per process; later calls do nothing. Logs where it listens, or why it
// cannot (no session bus).
void listen();
bool listening();
// Runs one command; text that is not a command does nothing.
void run(const QString& command);

// What the open views are told by the commands "pane:", "popover:", "search:" and "sheet:" (the
// text as given): the look editor's bar opens its pop-ups by name. The settings window answers
// them as well: its pane, search field, pop-ups and the reset question.
class Hub : public QObject {
  Q_OBJECT
 public:
  static Hub& shared();

 signals:
  void pane(const QString& name);
  void popover(const QString& name);
  void search(const QString& text);
  void sheet(const QString& name);
};

}  // namespace mirvex::lib::debug
