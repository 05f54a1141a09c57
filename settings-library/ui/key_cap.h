// Key caps: one drawn key per text. `SmallKeyCap` in the shortcut rows, `BigKeyCap` in the
// recorder's caps row; `FooterButton` is a button showing its title followed by its key's cap.
#pragma once

#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QHBoxLayout;

namespace mirvex::lib {

class KeyCap : public QWidget {
  Q_OBJECT
 public:
  enum class Size { small, big };
  KeyCap(const QString& text, Size size, QWidget* parent = nullptr);
  QString text() const { return text_; }
  void setOpacity(double opacity);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QFont cap_font() const;
  QString text_;
  Size size_;
  double opacity_ = 1;
};

KeyCap* SmallKeyCap(const QString& text, QWidget* parent = nullptr);
KeyCap* BigKeyCap(const QString& text, QWidget* parent = nullptr);

// Replaces the caps in `row` (a layout holding only caps) by one cap per text.
void set_caps(QHBoxLayout* row, const std::vector<std::string>& texts, KeyCap::Size size, double opacity);

class FooterButton : public QPushButton {
  Q_OBJECT
 public:
  FooterButton(const QString& title, const QString& key, std::function<void()> action, QWidget* parent = nullptr);
  QString key() const { return key_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString key_;
};

}  // namespace mirvex::lib
