// Follows the desktop's light or dark preference while the settings window lives: GNOME's
// `color-scheme` setting (through GIO, where its schema is installed; watched for changes) and,
// on X11, the XSETTINGS manager's `Net/ThemeName` (read from the manager's window with the
// application's own X connection, re-read when the manager changes it).
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>
#include <optional>
#include <string>

struct _GSettings;
struct xcb_connection_t;

namespace mirvex::lib {

class DesktopAppearance : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT
 public:
  explicit DesktopAppearance(QObject* parent = nullptr);
  ~DesktopAppearance() override;

  bool dark() const { return dark_; }
  // Reads the desktop's settings again; emits changed when the answer is another.
  void reread();

 signals:
  void changed(bool dark);

 protected:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 private:
  std::optional<std::string> color_scheme() const;
  std::optional<std::string> theme_name();

  _GSettings* gsettings_ = nullptr;
  unsigned long gsettings_handler_ = 0;
  xcb_connection_t* x_ = nullptr;
  uint32_t selection_ = 0, property_ = 0, owner_ = 0;
  bool dark_ = false;
};

}  // namespace mirvex::lib
