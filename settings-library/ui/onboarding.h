// The first-run window: one page at a time over a footer (back, progress, the primary button),
// the page reached recorded at every change so a restarted program resumes there, and the
// flow marked done when it finishes or its window closes by any means. One shared window,
// opened by the program's first run and by the setup guide; the screenshots make their own.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "model/onboarding.h"
#include "ui/onboarding_pages.h"

class QPushButton;
class QVBoxLayout;

namespace mirvex::lib {

class Store;

inline constexpr int ONBOARDING_WIDTH = 800, ONBOARDING_HEIGHT = 600;

class OnboardingWindow : public QWidget {
  Q_OBJECT
 public:
  // `start`: the page to open on (none: the stored one). `live`: the shared window, which
  // records its page and marks the flow done when it closes; a screenshot's window does not.
  OnboardingWindow(Store& store, std::vector<onboarding::Step> shown, std::optional<onboarding::Step> start, bool live);
  ~OnboardingWindow() override;

  onboarding::Step step() const { return step_; }
  // One page forward (+1) or back (-1); nothing past either end.
  void go(int delta);
  // The switcher was seen on the try page: the flow ends 0.6 s later, the window fading out.
  void celebrate();

  // Draws the window in another palette (its style sheet would keep the old one).
  void set_appearance(const QPalette& palette);

  QPushButton* primary() const { return primary_; }
  QPushButton* back() const { return back_; }
  QPushButton* open_settings() const { return open_settings_; }
  const PageHooks& hooks() const { return hooks_; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  void show_step(onboarding::Step step);
  void update_footer();
  void finish();

  Store& store_;
  std::vector<onboarding::Step> shown_;
  onboarding::Step step_ = onboarding::Step::welcome;
  bool live_;
  bool finished_ = false;
  PageHooks hooks_;
  QVBoxLayout* body_;
  QWidget* page_ = nullptr;
  QPushButton* back_;
  QWidget* progress_;
  QPushButton* open_settings_;
  QPushButton* primary_;
};

namespace Onboarding {

// The pages this process shows: the import page only when AltTab's settings or a Raycast
// export were found (computed once).
const std::vector<onboarding::Step>& shown();
// Opens the shared window (made when absent): `resume` keeps the stored page, otherwise the
// flow starts over.
void show(bool resume);
OnboardingWindow* shared();
// The shared window takes the focus back (after the system's settings were used).
void reclaimFocus();

}  // namespace Onboarding

}  // namespace mirvex::lib
