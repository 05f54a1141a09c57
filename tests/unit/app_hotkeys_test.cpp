// App hotkeys and system commands on the simulated desktop: what a hotkey does to its target
// application (launch, bring forward, hide, step through its windows), URL targets, the system
// commands' exact command lines and calls, and the commands over all running applications.
#include "app/app_hotkeys.h"

#include "app/summon.h"
#include "core/keys.h"
#include "spine_fixture.h"

namespace mirvex::testing_spine {
namespace {

using namespace std::chrono_literals;
using Cmd = std::vector<std::string>;

class AppHotkeyTest : public SpineTest {
 protected:
  // Terminal (pid 10) with `windows` windows, Mail (pid 20) with one, Finder (pid 30) with
  // none; the hotkeys are `targets` in order, each on ⌥⌘ and a letter.
  State& with(std::vector<sys::sim::Window> windows, Pid front, std::vector<std::string> targets) {
    sys::sim::App finder = app(30, "Finder", "com.apple.finder");
    windows.push_back(window(201, 20, {600, 100, 400, 300}));
    sys::sim::Desktop d = desktop({app(10, "Terminal"), app(20, "Mail"), finder}, std::move(windows), front);
    d.installed = {{"org.example.Notes", "Notes", "/Applications/Notes.app"}};
    State& s = use(std::move(d));
    sim.clear_journal();
    for (size_t i = 0; i < targets.size(); ++i)
      s.settings.appHotkeys.push_back(
          AppHotkey{targets[i], "", uint32_t(i), keys::MASK_COMMAND | keys::MASK_OPTION, true});
    // The focusing code's completion comes later, on the main queue.
    s.hooks.focus = [this](const Entry& target, std::function<void(bool)> done) {
      focused.push_back(target);
      sys::main_queue().post([done = std::move(done)] { done(true); });
    };
    s.hooks.set_switcher_open = [this](bool open) { opens.push_back(open); };
    return s;
  }

  void press(size_t position) {
    with_state([position](State& s) { app_hotkey(s, position); });
    advance(10ms);  // workspace notifications
  }

  std::vector<Wid> row_wids() const {
    std::vector<Wid> out;
    for (const Entry& e : S->summon.rows)
      if (const auto* w = std::get_if<entry::Window>(&e)) out.push_back(w->wid);
    return out;
  }

  std::vector<Entry> focused;
  std::vector<bool> opens;
};

TEST_F(AppHotkeyTest, AFrontAppWithItsOneWindowShowingIsHiddenAndTheNextPressBringsItBack) {
  with({window(101, 10)}, 10, {"org.example.Terminal"});
  press(0);
  EXPECT_TRUE(sim.desktop().apps[0].hidden);
  EXPECT_TRUE(focused.empty());
  EXPECT_FALSE(S->session_active());
  ASSERT_EQ(lines("app hotkey: org.example.Terminal ").size(), 1u);
  EXPECT_EQ(lines("app hotkey: org.example.Terminal ")[0],
            "app hotkey: org.example.Terminal pid=10 front=10 windows=1 open=false first=Some(Window { wid: 101, pid: "
            "10, title: \"Terminal\", minimized: false, hidden: false, fullscreen: false, space: None })")
      << "no accessibility title yet: the application's name";

  sim.activate(20);  // the platform brings another application forward
  advance(10ms);
  press(0);
  ASSERT_EQ(focused.size(), 1u) << "hidden, so no longer in front: its window is focused";
  EXPECT_EQ(std::get<entry::Window>(focused[0]).wid, 101u);
  EXPECT_EQ(lines("app hotkey: focus ok="), std::vector<std::string>{"app hotkey: focus ok=true"});
}

TEST_F(AppHotkeyTest, AnAppNotInFrontHasItsWindowFocusedAndAMinimisedOneIsRestoredEvenInFront) {
  sys::sim::Window minimized = window(101, 10);
  minimized.minimized = true;
  State& s = with({minimized}, 10, {"org.example.Terminal", "org.example.Mail"});
  snapshot(s);
  s.model.apply(ev::Minimized{101});  // as the accessibility worker reports it
  press(0);
  ASSERT_EQ(focused.size(), 1u) << "a minimised window is focused, not its app hidden";
  EXPECT_TRUE(std::get<entry::Window>(focused[0]).minimized);
  EXPECT_FALSE(sim.desktop().apps[0].hidden);

  press(1);  // Mail is not in front
  ASSERT_EQ(focused.size(), 2u);
  EXPECT_EQ(std::get<entry::Window>(focused[1]).wid, 201u);
  EXPECT_FALSE(S->app_list) << "the listed entries are dropped when the switcher is not involved";
}

TEST_F(AppHotkeyTest, ThreeWindowsOpenTheSwitcherOnThemAndRepeatedPressesStep) {
  State& s =
      with({window(101, 10), window(102, 10), window(103, 10)}, 20, {"org.example.Mail", "org.example.Terminal"});
  press(1);
  ASSERT_TRUE(s.session_active());
  EXPECT_EQ(s.switcher.session()->slot, s.settings.shortcuts.size() + 1);
  EXPECT_EQ(s.switcher.session()->hold, Shortcut::HOLD_COMMAND);
  EXPECT_EQ(row_wids().size(), 3u);
  EXPECT_EQ(s.summon.selected, 0u) << "not the front app: its most recent window first";
  EXPECT_EQ(opens, std::vector<bool>{true});

  press(1);
  EXPECT_EQ(s.summon.selected, 1u);
  press(1);
  press(1);
  EXPECT_EQ(s.summon.selected, 0u) << "stepping wraps";
  press(0);  // another app's hotkey while this session is open does nothing
  EXPECT_EQ(s.summon.selected, 0u);
  EXPECT_EQ(count("app hotkey: org.example.Mail"), 0u);

  with_state([](State& st) { on_input(st, in::Key{in::Key::RETURN}, std::chrono::steady_clock::now()); });
  EXPECT_FALSE(s.session_active());
  ASSERT_EQ(focused.size(), 1u);
  EXPECT_EQ(entry_pid(focused[0]), 10);
}

TEST_F(AppHotkeyTest, AnAppRunningAsSeveralProcessesIsOneApplication) {
  // Every xterm window is a process of its own, all with one application identifier.
  State& s = use(desktop({app(10, "XTerm", "xterm"), app(11, "XTerm", "xterm"), app(20, "Mail")},
                         {window(101, 10), window(111, 11), window(201, 20)}, 11));
  s.settings.appHotkeys.push_back(AppHotkey{"xterm", "", 17, keys::MASK_COMMAND | keys::MASK_OPTION, true});
  with_state([](State& st) { app_hotkey(st, 0); });
  ASSERT_TRUE(s.session_active());
  EXPECT_EQ(row_wids(), (std::vector<Wid>{101, 111}));
  EXPECT_EQ(s.summon.selected, 1u) << "in front through its second process";
}

TEST_F(AppHotkeyTest, ARefreshOfAnAppSessionListsTheAppAfresh) {
  State& s = with({window(101, 10), window(102, 10), window(103, 10)}, 10, {"org.example.Terminal"});
  press(0);
  ASSERT_TRUE(s.session_active());
  EXPECT_EQ(s.summon.selected, 1u) << "the front app: its next window";
  sim.destroy_window(103);
  advance(10ms);
  with_state([](State& st) { on_input(st, in::Refresh{}, std::chrono::steady_clock::now()); });
  ASSERT_TRUE(s.session_active());
  EXPECT_EQ(row_wids().size(), 2u);
}

TEST_F(AppHotkeyTest, AnAppThatIsNotRunningIsLaunchedAndAnUnknownOneLogged) {
  with({window(101, 10)}, 10,
       {"org.example.Notes", "org.example.Nothing", "file:///home/u/notes.txt",
        "x-apple.systempreferences:com.apple.preference.security", "ab"});
  press(0);
  press(1);
  press(2);
  press(3);
  press(4);
  press(5);  // past the end
  EXPECT_EQ(sim.journal().opened_urls,
            (std::vector<std::string>{"/Applications/Notes.app", "file:///home/u/notes.txt",
                                      "x-apple.systempreferences:com.apple.preference.security"}));
  const std::vector<sys::sim::App> apps = sim.desktop().apps;
  EXPECT_TRUE(
      std::any_of(apps.begin(), apps.end(), [](const sys::sim::App& a) { return a.bundle_id == "org.example.Notes"; }));
  EXPECT_EQ(lines("app hotkey: org.example.Nothing"),
            std::vector<std::string>{"app hotkey: org.example.Nothing is not installed"});
  EXPECT_EQ(lines("app hotkey: ab"), std::vector<std::string>{"app hotkey: ab is not installed"})
      << "a text shorter than the prefix is a bundle identifier";
}

TEST_F(AppHotkeyTest, SystemCommandsRunTheirExactCommandLines) {
  const std::string sh_hidden =
      "d=com.apple.finder k=AppleShowAllFiles; [ \"$(defaults read $d $k 2>/dev/null)\" = 1 ] && v=false || "
      "v=true; defaults write $d $k -bool $v; killall Finder";
  const std::string sh_stage =
      "d=com.apple.WindowManager k=GloballyEnabled; [ \"$(defaults read $d $k 2>/dev/null)\" = 1 ] && v=false || "
      "v=true; defaults write $d $k -bool $v";
  auto osa = [](std::string script) { return Cmd{"/usr/bin/osascript", "-e", std::move(script)}; };
  const std::vector<std::pair<std::string, Cmd>> table{
      {"mute", osa("set volume output muted not (output muted of (get volume settings))")},
      {"volume0", osa("set volume output volume 0")},
      {"volume25", osa("set volume output volume 25")},
      {"volume50", osa("set volume output volume 50")},
      {"volume75", osa("set volume output volume 75")},
      {"volume100", osa("set volume output volume 100")},
      {"volumeup", osa("set volume output volume ((output volume of (get volume settings)) + 6.25)")},
      {"volumedown", osa("set volume output volume ((output volume of (get volume settings)) - 6.25)")},
      {"appearance",
       osa("tell application \"System Events\" to tell appearance preferences to set dark mode to not dark mode")},
      {"ejectdisks", osa("tell application \"Finder\" to eject (every disk whose ejectable is true)")},
      {"opentrash", osa("tell application \"Finder\" to (open trash) & activate")},
      {"emptytrash", osa("tell application \"Finder\" to empty trash")},
      {"logout", osa("tell application \"loginwindow\" to «event aevtlogo»")},
      {"shutdown", osa("tell application \"loginwindow\" to «event aevtrsdn»")},
      {"restart", osa("tell application \"loginwindow\" to «event aevtrrst»")},
      {"sleep", Cmd{"/usr/bin/pmset", "sleepnow"}},
      {"displaysleep", Cmd{"/usr/bin/pmset", "displaysleepnow"}},
      {"screensaver", Cmd{"/usr/bin/open", "-a", "ScreenSaverEngine"}},
      {"hiddenfiles", Cmd{"/bin/sh", "-c", sh_hidden}},
      {"stagemanager", Cmd{"/bin/sh", "-c", sh_stage}},
  };
  std::vector<std::string> targets;
  for (const auto& [name, cmd] : table) targets.push_back("system:" + name);
  with({window(101, 10)}, 10, targets);
  for (size_t i = 0; i < table.size(); ++i) {
    press(i);
    const std::vector<Cmd> spawned = sim.journal().spawned;
    ASSERT_EQ(spawned.size(), i + 1) << table[i].first;
    EXPECT_EQ(spawned.back(), table[i].second) << table[i].first;
  }
}

TEST_F(AppHotkeyTest, LockShowDesktopAndMediaKeysReachThePlatformAndUnknownNamesOnlyLog) {
  with({window(101, 10)}, 10,
       {"system:lock", "system:showdesktop", "system:playpause", "system:nexttrack", "system:previoustrack",
        "system:volume10", "system:"});
  for (size_t i = 0; i < 7; ++i) press(i);
  const sys::sim::Journal j = sim.journal();
  EXPECT_TRUE(j.screen_locked);
  EXPECT_EQ(j.dock_notifications, (std::vector<std::pair<std::string, int32_t>>{{"com.apple.showdesktop.awake", 0}}));
  using E = sys::sim::Journal::SystemEvent;
  EXPECT_EQ(j.system_events, (std::vector<E>{{8, 0xA00, (16 << 16) | 0xA00, -1},
                                             {8, 0xB00, (16 << 16) | 0xB00, -1},
                                             {8, 0xA00, (17 << 16) | 0xA00, -1},
                                             {8, 0xB00, (17 << 16) | 0xB00, -1},
                                             {8, 0xA00, (18 << 16) | 0xA00, -1},
                                             {8, 0xB00, (18 << 16) | 0xB00, -1}}));
  EXPECT_TRUE(j.spawned.empty());
  EXPECT_EQ(lines("app hotkey: unknown command"),
            (std::vector<std::string>{"app hotkey: unknown command volume10", "app hotkey: unknown command "}));
}

TEST_F(AppHotkeyTest, MissingPlatformFunctionsAreLogged) {
  with({window(101, 10)}, 10, {"system:lock", "system:showdesktop"});
  sys::sim::Faults f;
  f.missing_symbols = {"SACLockScreenImmediate", "CoreDockSendNotification"};
  sim.set_faults(f);
  press(0);
  press(1);
  EXPECT_FALSE(sim.journal().screen_locked);
  EXPECT_EQ(count("app hotkey: SACLockScreenImmediate missing"), 1u);
  EXPECT_EQ(count("app hotkey: CoreDockSendNotification missing"), 1u);
}

TEST_F(AppHotkeyTest, CommandsOverAllAppsSpareTheFinderAndThisProcess) {
  with({window(101, 10)}, 10, {});
  sys::sim::App self = app(4242, "mirvex", "org.mirvex.mirvex");
  sim.launch(self);
  sys::sim::App agent = app(50, "Agent");
  agent.policy = sys::Policy::Accessory;
  sim.launch(agent);
  advance(10ms);

  apps_command("hideothers");
  advance(10ms);
  auto hidden = [&](Pid pid) {
    for (const sys::sim::App& a : sim.desktop().apps)
      if (a.pid == pid) return a.hidden;
    return false;
  };
  EXPECT_FALSE(hidden(10));
  EXPECT_TRUE(hidden(20));
  EXPECT_TRUE(hidden(30));
  EXPECT_FALSE(hidden(4242));
  EXPECT_FALSE(hidden(50)) << "only regular applications";
  apps_command("unhideall");
  advance(10ms);
  EXPECT_FALSE(hidden(20));

  apps_command("quitothers");
  advance(10ms);
  std::vector<Pid> left;
  for (const sys::sim::App& a : sim.desktop().apps) left.push_back(a.pid);
  EXPECT_EQ(left, (std::vector<Pid>{10, 30, 4242, 50}));
  apps_command("quitall");
  advance(10ms);
  left.clear();
  for (const sys::sim::App& a : sim.desktop().apps) left.push_back(a.pid);
  EXPECT_EQ(left, (std::vector<Pid>{30, 4242, 50}));
}

TEST_F(AppHotkeyTest, RestartFrontReopensTheFrontAppOnceItHasEndedButNeverTheFinder) {
  sys::sim::App terminal = app(10, "Terminal");
  terminal.bundle_path = "/Applications/Terminal.app";
  use(desktop({terminal, app(30, "Finder", "com.apple.finder")}, {window(101, 10)}, 30));
  sim.clear_journal();
  apps_command("restartfront");
  advance(10ms);
  EXPECT_EQ(sim.desktop().apps.size(), 2u);
  EXPECT_TRUE(sim.journal().spawned.empty());

  sim.activate(10);
  advance(10ms);
  apps_command("restartfront");
  advance(10ms);
  EXPECT_EQ(sim.desktop().apps.size(), 1u);
  EXPECT_EQ(sim.journal().spawned,
            (std::vector<Cmd>{{"/bin/sh", "-c", "while kill -0 10 2>/dev/null; do sleep 0.1; done; open \"$0\"",
                               "/Applications/Terminal.app"}}));
}

}  // namespace
}  // namespace mirvex::testing_spine
