// The settings library's store over a real preferences file in a fresh configuration folder.
#include "model/store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/conflicts.h"
#include "model/settings_file.h"
#include "unit/config_dir.h"

namespace mirvex::lib {
namespace {

using testing_config::slurp;
using testing_config::spit;

class StoreTest : public testing_config::ConfigDirTest {
 protected:
  void SetUp() override {
    ConfigDirTest::SetUp();
    store_ = std::make_unique<Store>(Defaults());
    store_->onChange = [this] { ++changes_; };
  }
  Store& store() { return *store_; }
  // A second view of the same file, as the program has.
  Defaults program() { return Defaults(); }

  static plist::Dict shortcut(bool enabled, std::optional<int> hold, std::optional<int> key) {
    plist::Dict d{{"enabled", enabled}};
    if (hold) d["hold"] = *hold;
    if (key) d["key"] = *key;
    return d;
  }

  std::unique_ptr<Store> store_;
  int changes_ = 0;
};

TEST_F(StoreTest, NumberRoundsToItsStepAndStoresAnInteger) {
  struct Case {
    double step, given;
    int64_t stored;
  };
  for (const Case& c : {Case{10, 149, 150}, Case{10, 144, 140}, Case{1, 149.6, 150}, Case{1, 149.4, 149},
                        Case{5, -7.4, -5}, Case{25, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "step " << c.step << " given " << c.given);
    const int before = changes_;
    store().number("delayMs", c.step).set(c.given);
    const std::optional<plist::Value> v = program().object("delayMs");
    ASSERT_TRUE(v && v->get<int64_t>());
    EXPECT_EQ(*v->get<int64_t>(), c.stored);
    EXPECT_EQ(store().number("delayMs", c.step).get(), static_cast<double>(c.stored));
    EXPECT_EQ(changes_, before + 1);
  }
}

TEST_F(StoreTest, NumberRefusesValuesNoIntegerHolds) {
  store().number("delayMs").set(200);
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) store().number("delayMs").set(bad);
  store().number("delayMs", 0).set(300);
  store().number("delayMs", -10).set(300);
  EXPECT_EQ(program().integer("delayMs"), 200);
  EXPECT_EQ(changes_, 1);
}

TEST_F(StoreTest, RegisteredDefaultsApplyOnlyWhileAKeyIsAbsent) {
  EXPECT_EQ(store().integer("delayMs").get(), 150);
  EXPECT_TRUE(store().flag("glide").get());
  EXPECT_EQ(store().text("hyperMods").get(), "⌃⌥⌘");
  EXPECT_EQ(store().integer("panelX").get(), 500);
  // Unregistered and absent: 0, false, the empty string.
  EXPECT_EQ(store().integer("opacityPct").get(), 0);
  EXPECT_FALSE(store().flag("vim").get());
  EXPECT_EQ(store().text("closeKey").get(), "");
  // Registering writes nothing: the program still sees no value, and takes its own default.
  EXPECT_FALSE(program().has("delayMs"));

  store().flag("glide").set(false);
  store().text("hyperMods").set("⌃⌥");
  EXPECT_FALSE(store().flag("glide").get());
  EXPECT_FALSE(program().boolean("glide"));
  EXPECT_EQ(program().string("hyperMods"), "⌃⌥");
  EXPECT_EQ(changes_, 2);
}

TEST_F(StoreTest, FieldsReadWithFallbacksAndWriteOnlyInsideTheList) {
  store().setList("shortcuts", {shortcut(true, 0, 0), shortcut(false, 1, 2), plist::Dict{{"enabled", "yes"}}});
  changes_ = 0;
  const std::string before = slurp(file());

  // Past the end: the default, and a write changes nothing and tells no one.
  auto beyond = store().field("shortcuts", 5, "enabled", false);
  EXPECT_FALSE(beyond.get());
  beyond.set(true);
  EXPECT_EQ(changes_, 0);
  EXPECT_EQ(slurp(file()), before);

  // A field of another kind reads as the default; a missing one too.
  EXPECT_TRUE(store().field("shortcuts", 2, "enabled", true).get());
  EXPECT_EQ(store().field<int64_t>("shortcuts", 2, "hold", 7).get(), 7);
  EXPECT_EQ(store().field<int64_t>("shortcuts", 1, "key", 7).get(), 2);

  // Inside: that field of that entry changes, everything else stays.
  store().field<int64_t>("shortcuts", 1, "key", 0).set(4);
  EXPECT_EQ(changes_, 1);
  const std::vector<plist::Dict> now = program().list("shortcuts");
  ASSERT_EQ(now.size(), 3u);
  EXPECT_EQ(now[0], shortcut(true, 0, 0));
  EXPECT_EQ(now[1], shortcut(false, 1, 4));
  EXPECT_EQ(now[2], (plist::Dict{{"enabled", "yes"}}));
}

TEST_F(StoreTest, AnAppHotkeyWithoutEnabledCountsAsEnabled) {
  store().setList("appHotkeys", {plist::Dict{{"bundleId", "org.gnome.Terminal"}, {"code", 17}, {"mods", 256}},
                                 plist::Dict{{"bundleId", "firefox"}, {"enabled", false}}});
  EXPECT_TRUE(store().field("appHotkeys", 0, "enabled", true).get());
  EXPECT_FALSE(store().field("appHotkeys", 1, "enabled", true).get());
  EXPECT_EQ(store().field<std::string>("appHotkeys", 0, "bundleId", "").get(), "org.gnome.Terminal");
}

TEST_F(StoreTest, ListsThatAreNotArraysOfDictionariesReadEmpty) {
  store().put("shortcuts", plist::Array{plist::Dict{{"enabled", true}}, 5});
  store().put("exceptions", "none");
  EXPECT_TRUE(store().list("shortcuts").empty());
  EXPECT_TRUE(store().list("exceptions").empty());
  // Nothing to write into, so the odd value is left for the user rather than replaced.
  store().field("shortcuts", 0, "enabled", false).set(false);
  ASSERT_TRUE(program().object("shortcuts")->get<plist::Array>());
  EXPECT_EQ(program().object("shortcuts")->get<plist::Array>()->size(), 2u);
}

TEST_F(StoreTest, Conflicts) {
  struct Case {
    const char* name;
    std::vector<plist::Dict> shortcuts;
    plist::Dict scalars;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"no hold or key fields on two enabled shortcuts",
       {shortcut(true, {}, {}), shortcut(true, {}, {})},
       {},
       {"Shortcut 1 and 2 use the same keys."}},
      {"a disabled shortcut never conflicts", {shortcut(true, 0, 0), shortcut(false, 0, 0)}, {}, {}},
      {"positions count the disabled ones",
       {shortcut(true, 0, 1), shortcut(false, 0, 1), shortcut(true, 0, 1)},
       {},
       {"Shortcut 1 and 3 use the same keys."}},
      {"one field present on one side only", {shortcut(true, 0, {}), shortcut(true, 0, 0)}, {}, {}},
      {"same hold, other key", {shortcut(true, 0, 0), shortcut(true, 0, 1)}, {}, {}},
      {"every pair",
       {shortcut(true, 2, 0), shortcut(true, 2, 0), shortcut(true, 2, 0)},
       {},
       {"Shortcut 1 and 2 use the same keys.", "Shortcut 1 and 3 use the same keys.",
        "Shortcut 2 and 3 use the same keys."}},
      {"vim and an upper-case letter",
       {},
       {{"vim", true}, {"closeKey", "K"}},
       {"Close window uses K, which H J K L navigation takes."}},
      {"vim and lower-case letters in table order",
       {},
       {{"vim", true}, {"quitKey", "h"}, {"closeKey", "k"}, {"hideKey", "x"}},
       {"Close window uses K, which H J K L navigation takes.", "Quit app uses H, which H J K L navigation takes."}},
      {"no vim, no message", {}, {{"vim", false}, {"closeKey", "k"}}, {}},
      {"shortcuts first, then letters",
       {shortcut(true, 0, 0), shortcut(true, 0, 0)},
       {{"vim", true}, {"minimizeKey", "j"}},
       {"Shortcut 1 and 2 use the same keys.", "Minimize window uses J, which H J K L navigation takes."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store().defaults().remove_persistent_domain();
    store().setList("shortcuts", c.shortcuts);
    for (const auto& [k, v] : c.scalars) store().put(k, v);
    EXPECT_EQ(store().conflicts(), c.expected);
  }
}

TEST_F(StoreTest, ObserversHearWritesAndOtherProcessesButOnChangeOnlyOurWrites) {
  int heard = 0;
  const size_t id = store().observe([&] { ++heard; });
  const int fd = store().defaults().watch();
  ASSERT_GE(fd, 0);
  store().flag("vim").set(true);
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(changes_, 1);

  Defaults other;  // the program writing
  other.set("delayMs", 90);
  EXPECT_TRUE(store().defaults().poll_external());
  EXPECT_EQ(heard, 2);
  EXPECT_EQ(changes_, 1);
  EXPECT_EQ(store().integer("delayMs").get(), 90);

  store().unobserve(id);
  store().flag("vim").set(false);
  EXPECT_EQ(heard, 2);
}

TEST_F(StoreTest, ExportImportAndResetTheSettingsFile) {
  store().setList("shortcuts", {shortcut(true, 0, 0)});
  store().put("delayMs", 80);
  const std::filesystem::path out = root_ / "exported" / EXPORT_NAME;
  std::filesystem::create_directories(out.parent_path());

  const FileMessage exported = export_settings(store(), out);
  EXPECT_TRUE(exported.ok);
  EXPECT_EQ(exported.text, "Exported to mirvex.plist.");
  EXPECT_EQ(exported.symbol, "checkmark.circle.fill");
  const std::string xml = slurp(out);
  EXPECT_NE(xml.find("<?xml"), std::string::npos);
  EXPECT_NE(xml.find("<key>delayMs</key>"), std::string::npos);

  reset_settings(store());
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_EQ(store().integer("delayMs").get(), 150);

  changes_ = 0;
  const FileMessage imported = import_settings(store(), out);
  EXPECT_TRUE(imported.ok);
  EXPECT_EQ(imported.text, "");
  EXPECT_EQ(changes_, 1);
  EXPECT_EQ(program().integer("delayMs"), 80);
  EXPECT_EQ(program().list("shortcuts").size(), 1u);
}

TEST_F(StoreTest, ImportRefusesWhatIsNotASettingsFileAndChangesNothing) {
  store().setList("shortcuts", {shortcut(true, 0, 0)});
  store().put("delayMs", 80);
  const std::string before = slurp(file());
  changes_ = 0;
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"no-shortcuts.plist", plist::to_xml(plist::Dict{{"delayMs", 10}})},
      {"shortcuts-not-array.plist", plist::to_xml(plist::Dict{{"shortcuts", "all"}})},
      {"array.plist", plist::to_xml(plist::Array{plist::Dict{{"shortcuts", plist::Array{}}}})},
      {"garbage.plist", "<?xml version=\"1.0\"?><plist><dict><key>shortcuts</key>"},
      {"empty.plist", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spit(root_ / c.name, c.bytes);
    const FileMessage m = import_settings(store(), root_ / c.name);
    EXPECT_FALSE(m.ok);
    EXPECT_EQ(m.text, std::string(c.name) + " is not an mirvex settings file.");
    EXPECT_EQ(m.symbol, "exclamationmark.triangle.fill");
  }
  EXPECT_FALSE(import_settings(store(), root_ / "missing.plist").ok);
  EXPECT_FALSE(import_settings(store(), root_).ok);  // a directory
  EXPECT_EQ(slurp(file()), before);
  EXPECT_EQ(changes_, 0);
}

TEST_F(StoreTest, ExportFailuresAreReportedAndLeaveTheTargetAlone) {
  // No domain yet: an empty dictionary is exported.
  const std::filesystem::path out = root_ / "out.plist";
  ASSERT_TRUE(export_settings(store(), out).ok);
  EXPECT_EQ(plist::parse(slurp(out)), plist::Value(plist::Dict{}));

  // A folder that does not exist.
  const FileMessage nowhere = export_settings(store(), root_ / "no" / "such" / "out.plist");
  EXPECT_FALSE(nowhere.ok);
  EXPECT_TRUE(nowhere.text.starts_with("Could not export: ")) << nowhere.text;

  // A domain file that cannot be read is not passed off as an empty export.
  spit(file(), "not a property list");
  spit(out, "earlier export");
  const FileMessage unreadable = export_settings(store(), out);
  EXPECT_FALSE(unreadable.ok);
  EXPECT_TRUE(unreadable.text.starts_with("Could not export: ")) << unreadable.text;
  EXPECT_EQ(slurp(out), "earlier export");
}

}  // namespace
}  // namespace mirvex::lib
