// The built libmirvex_settings.so as the program sees it: loaded with dlopen, its seven entry
// points bound by name, nothing else of ours exported, and its settings window driven through
// those entry points in this process's QApplication (Qt's off-screen platform).
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QElapsedTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "mirvex_settings.h"

namespace {

constexpr const char* ENTRY_POINTS[] = {
    "mirvex_settings_show", "mirvex_onboarding_show", "mirvex_set_preview",   "mirvex_set_live",
    "mirvex_debug_listen",  "mirvex_settings_shoot",  "mirvex_updater_start",
};

// The names of the symbols a shared object defines and exports (its dynamic symbol table:
// global or weak, not undefined, default or protected visibility).
std::set<std::string> exported_symbols(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> out;
  if (bytes.size() < sizeof(Elf64_Ehdr)) return out;
  const auto* eh = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
  if (eh->e_ident[EI_CLASS] != ELFCLASS64 || eh->e_shoff + uint64_t(eh->e_shnum) * sizeof(Elf64_Shdr) > bytes.size())
    return out;
  const auto* sh = reinterpret_cast<const Elf64_Shdr*>(bytes.data() + eh->e_shoff);
  for (int i = 0; i < eh->e_shnum; ++i) {
    if (sh[i].sh_type != SHT_DYNSYM) continue;
    const Elf64_Shdr& strtab = sh[sh[i].sh_link];
    const auto* sym = reinterpret_cast<const Elf64_Sym*>(bytes.data() + sh[i].sh_offset);
    for (size_t k = 0; k < sh[i].sh_size / sizeof(Elf64_Sym); ++k) {
      const int bind = ELF64_ST_BIND(sym[k].st_info);
      const int vis = ELF64_ST_VISIBILITY(sym[k].st_other);
      if (sym[k].st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
      if (vis != STV_DEFAULT && vis != STV_PROTECTED) continue;
      out.insert(bytes.data() + strtab.sh_offset + sym[k].st_name);
    }
  }
  return out;
}

// Runs the event loop for `ms` milliseconds (posted deletions and timers included).
void pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

struct Calls {
  std::vector<int32_t> changed;
  int closed = 0;
};
Calls FIRST, SECOND;
void first_changed(int32_t code) { FIRST.changed.push_back(code); }
void first_closed() { ++FIRST.closed; }
void second_changed(int32_t code) { SECOND.changed.push_back(code); }
void second_closed() { ++SECOND.closed; }

class Library : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/mirvex-library-XXXXXX";
    config_ = ::mkdtemp(tmpl);
    ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "library_test";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
    handle_ = dlopen(MIRVEX_SETTINGS_LIBRARY, RTLD_LAZY | RTLD_LOCAL);
  }
  static void TearDownTestSuite() {
    delete app_;  // the library stays loaded, as in the program
    std::filesystem::remove_all(config_);
  }
  template <class F>
  static F bind(const char* name) {
    return reinterpret_cast<F>(dlsym(handle_, name));
  }
  static QMainWindow* settings_window() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<QMainWindow*>(w); m && m->windowTitle() == "mirvex Settings" && m->isVisible())
        return m;
    return nullptr;
  }

  static inline std::filesystem::path config_;
  static inline QApplication* app_ = nullptr;
  static inline void* handle_ = nullptr;
};

TEST_F(Library, LoadsAndExportsExactlyTheSevenEntryPoints) {
  ASSERT_NE(handle_, nullptr) << dlerror();
  for (const char* name : ENTRY_POINTS) EXPECT_NE(dlsym(handle_, name), nullptr) << name;
  const std::set<std::string> expected(std::begin(ENTRY_POINTS), std::end(ENTRY_POINTS));
  EXPECT_EQ(exported_symbols(MIRVEX_SETTINGS_LIBRARY), expected);
  // Its copy of core is its own: none of core's names can be found through it.
  EXPECT_EQ(dlsym(handle_, "_ZN6mirvex3log3logESt17basic_string_viewIcSt11char_traitsIcEE"), nullptr);
}

TEST_F(Library, ShowsTheSettingsWindowAndReportsItsClosing) {
  ASSERT_NE(handle_, nullptr) << dlerror();
  auto show = bind<decltype(&mirvex_settings_show)>("mirvex_settings_show");
  show(first_changed, first_closed);
  QMainWindow* w = settings_window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->size(), QSize(880, 620));
  EXPECT_EQ(w->minimumSize(), QSize(640, 420));
  QStringList menus;
  for (QAction* a : w->menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{"mirvex", "Edit"}));
  QStringList entries;
  for (QAction* a : w->menuBar()->actions().front()->menu()->actions())
    if (!a->isSeparator()) entries << a->text();
  EXPECT_EQ(entries, (QStringList{"Close Window", "Quit mirvex"}));

  // A second show while the controller lives: no new window, the first callbacks stay.
  const QPoint where = w->pos() + QPoint(40, 30);
  w->move(where);
  show(second_changed, second_closed);
  EXPECT_EQ(settings_window(), w);
  EXPECT_EQ(w->pos(), where);  // visible: not centred again
  w->close();
  EXPECT_EQ(FIRST.closed, 1);
  EXPECT_EQ(SECOND.closed, 0);

  // The controller goes once the window has closed; the next show builds a new one with the
  // callbacks it is given.
  pump(100);
  show(second_changed, second_closed);
  QMainWindow* again = settings_window();
  ASSERT_NE(again, nullptr);
  again->close();
  EXPECT_EQ(FIRST.closed, 1);
  EXPECT_EQ(SECOND.closed, 1);
  pump(100);
}

// A control of a pane writes through the shared store, and the program hears of it through the
// changed callback it gave (no look editor open: code -2).
TEST_F(Library, AControlChangeReachesTheProgram) {
  ASSERT_NE(handle_, nullptr) << dlerror();
  bind<decltype(&mirvex_settings_show)>("mirvex_settings_show")(second_changed, second_closed);
  QMainWindow* w = settings_window();
  ASSERT_NE(w, nullptr);
  QAbstractButton* menubar = nullptr;
  for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
    if (b->accessibleName() == "Menu bar icon") menubar = b;
  ASSERT_NE(menubar, nullptr);
  const size_t before = SECOND.changed.size();
  menubar->click();
  ASSERT_EQ(SECOND.changed.size(), before + 1);
  EXPECT_EQ(SECOND.changed.back(), -2);
  w->close();
  pump(100);
}

TEST_F(Library, ShootWritesEveryPaneLightAndDark) {
  ASSERT_NE(handle_, nullptr) << dlerror();
  const std::filesystem::path dir = config_ / "shots";
  std::filesystem::create_directories(dir);
  bind<decltype(&mirvex_settings_shoot)>("mirvex_settings_shoot")(dir.c_str());
  for (const char* pane : {"general", "switcher", "apps", "controls", "focus", "exceptions"})
    for (const char* look : {"light", "dark"}) {
      const std::filesystem::path f = dir / (std::string(pane) + "-" + look + ".png");
      EXPECT_TRUE(std::filesystem::exists(f)) << f;
      QImage img(QString::fromStdString(f.string()));
      EXPECT_EQ(img.size(), QSize(1760, 1240)) << f;
    }
}

}  // namespace
