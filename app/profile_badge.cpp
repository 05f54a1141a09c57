#include "app/profile_badge.h"

#include <fmt/format.h>

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <array>

#include "core/log.h"

namespace mirvex {
namespace {

// No real profile picture is larger; a bigger file is not decoded.
constexpr int PICTURE_MAX_PX = 2048;

// The system colours of letter badges, in the order of profile::letter_colour.
constexpr std::array<QRgb, 8> LETTER_COLOURS{
    qRgb(0, 122, 255),   // blue
    qRgb(175, 82, 222),  // purple
    qRgb(255, 45, 85),   // pink
    qRgb(255, 149, 0),   // orange
    qRgb(52, 199, 89),   // green
    qRgb(48, 176, 199),  // teal
    qRgb(88, 86, 214),   // indigo
    qRgb(255, 59, 48),   // red
};

QImage blank() {
  QImage img(PROFILE_BADGE_PX, PROFILE_BADGE_PX, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  return img;
}

}  // namespace

QImage profile_picture(const profile::Browser& browser, std::string_view key,
                       const std::optional<std::string>& config_home) {
  if (!config_home) return {};
  const std::optional<std::string> path = profile::picture_path(browser, key, *config_home);
  if (!path) return {};
  QImageReader reader(QString::fromStdString(*path));
  if (!reader.canRead()) return {};  // no picture for this profile: the letter stands in
  const QSize size = reader.size();
  if (size.width() > PICTURE_MAX_PX || size.height() > PICTURE_MAX_PX) {
    log::log(fmt::format("profile: {} is {}x{} pixels, ignored", *path, size.width(), size.height()));
    return {};
  }
  const QImage img = reader.read();
  if (img.isNull()) return {};
  return img.scaled(PROFILE_BADGE_PX, PROFILE_BADGE_PX, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage profile_initial(std::string_view key) {
  const std::optional<char> c = profile::letter(key);
  if (!c) return {};
  QImage img = blank();
  QPainter p(&img);
  p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgb(LETTER_COLOURS[profile::letter_colour(key)]));
  const QRectF all(0, 0, PROFILE_BADGE_PX, PROFILE_BADGE_PX);
  p.drawEllipse(all);
  QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  f.setPixelSize(PROFILE_BADGE_PX * 9 / 16);
  f.setWeight(QFont::Bold);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(all, Qt::AlignCenter, QString(QChar(*c)));
  return img;
}

QImage profile_incognito() {
  QImage img = blank();
  const QColor dark = QColor::fromRgbF(0.21f, 0.22f, 0.24f);
  img.fill(dark);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(PROFILE_BADGE_PX / 16.0, PROFILE_BADGE_PX / 16.0);  // drawn on a 16-unit grid
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xDA, 0xDC, 0xE0));
  p.drawEllipse(QPointF(8, 8), 8, 8);
  // The hat and the glasses, in the background's grey on the disc.
  p.setBrush(dark);
  QPainterPath hat;
  hat.moveTo(5.2, 4.1);
  hat.lineTo(10.8, 4.1);
  hat.lineTo(11.7, 7.3);
  hat.lineTo(4.3, 7.3);
  hat.closeSubpath();
  p.drawPath(hat);
  p.drawRoundedRect(QRectF(2.6, 7.6, 10.8, 0.9), 0.45, 0.45);  // the brim
  for (double x : {5.44, 10.509}) p.drawEllipse(QPointF(x, 10.371), 1.411, 1.411);
  p.drawRect(QRectF(6.7, 9.95, 2.55, 0.55));  // the bridge
  return img;
}

QImage Avatars::avatar(const profile::Browser& browser, const std::string& key) {
  const auto slot = std::make_pair(std::string(browser.config_dir), key);
  if (const auto it = kept_.find(slot); it != kept_.end()) return it->second;
  const QImage img = key == profile::INCOGNITO ? profile_incognito() : profile_picture(browser, key, config_home_);
  if (img.isNull()) return profile_initial(key);  // never kept: a picture may appear later
  kept_.emplace(slot, img);
  return img;
}

}  // namespace mirvex
