#include "ui/appearance.h"

#include <QColor>

namespace mirvex::lib {

namespace {

QPalette palette(QColor window, QColor base, QColor alternate, QColor text, QColor button, QColor highlight,
                 QColor placeholder) {
  QPalette p;
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, alternate);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, button);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::Highlight, highlight);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::PlaceholderText, placeholder);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::Disabled, QPalette::Text, placeholder);
  p.setColor(QPalette::Disabled, QPalette::WindowText, placeholder);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, placeholder);
  return p;
}

}  // namespace

Appearance light_appearance() {
  return {"light", palette(QColor(0xEC, 0xEC, 0xEC), QColor(0xFF, 0xFF, 0xFF), QColor(0xF5, 0xF5, 0xF5),
                           QColor(0x1D, 0x1D, 0x1F), QColor(0xF6, 0xF6, 0xF6), QColor(0x00, 0x7A, 0xFF),
                           QColor(0x8E, 0x8E, 0x93))};
}

Appearance dark_appearance() {
  return {"dark", palette(QColor(0x1E, 0x1E, 0x20), QColor(0x28, 0x28, 0x2B), QColor(0x2F, 0x2F, 0x33),
                          QColor(0xEB, 0xEB, 0xF0), QColor(0x3A, 0x3A, 0x3D), QColor(0x0A, 0x84, 0xFF),
                          QColor(0x8E, 0x8E, 0x93))};
}

}  // namespace mirvex::lib
