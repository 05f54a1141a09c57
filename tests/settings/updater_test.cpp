// The updater end to end: a feed and a package served from 127.0.0.1 by this test, a package
// signed by scripts/make-feed with a key made for this run, the framework fetching, verifying
// and handing the package to a recording stand-in of the installer, and the update window
// walked through with its buttons. Also: the refusals, the window's rules for each stage, and
// the stages drawn light and dark (written as PNG files for looking at).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QNetworkProxyFactory>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleFactory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/log.h"
#include "ui/appearance.h"
#include "ui/main_menu.h"
#include "update/update_view.h"
#include "update/updater.h"

namespace mirvex::update {
namespace {

// Runs the event loop until `done` holds or 10 s have passed; says which.
bool wait_until(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > 10'000) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

// --- A small HTTP/1.0 server on 127.0.0.1.

struct Response {
  QByteArray body;
  int status = 200;
  qint64 declared_length = -1;  // the Content-Length sent, when not the body's
  qint64 pause_after = -1;      // stop sending here until release()
  bool never_answer = false;
};

class Server : public QObject {
 public:
  Server() {
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, this, [this, s] { on_request(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
          ++closed;
          s->deleteLater();
        });
      }
    });
  }

  QString url(const QString& path) const {
    return QString("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
  }
  std::map<QString, Response> routes;
  std::vector<QString> requests;

  // Sends what a paused response held back.
  void release() {
    if (!paused_) return;
    paused_->write(paused_rest_);
    paused_->disconnectFromHost();
    paused_ = nullptr;
  }
  bool paused() const { return paused_ != nullptr; }
  int closed = 0;  // connections that ended, from either side

 private:
  void on_request(QTcpSocket* s) {
    buffers_[s] += s->readAll();
    const QByteArray& in = buffers_[s];
    if (!in.contains("\r\n\r\n")) return;
    const QList<QByteArray> first = in.left(in.indexOf("\r\n")).split(' ');
    const QString path = first.size() > 1 ? QString::fromLatin1(first[1]) : QString();
    buffers_.erase(s);
    requests.push_back(path);
    const auto it = routes.find(path);
    const Response r = it != routes.end() ? it->second : Response{"not here", 404};
    if (r.never_answer) return;
    QByteArray head = "HTTP/1.0 " + QByteArray::number(r.status) + " X\r\nContent-Length: " +
                      QByteArray::number(r.declared_length >= 0 ? r.declared_length : r.body.size()) + "\r\n\r\n";
    if (r.pause_after >= 0) {
      s->write(head + r.body.left(r.pause_after));
      s->flush();
      paused_ = s;
      paused_rest_ = r.body.mid(r.pause_after);
      return;
    }
    s->write(head + r.body);
    s->disconnectFromHost();
  }

  QTcpServer server_;
  std::map<QTcpSocket*, QByteArray> buffers_;
  QPointer<QTcpSocket> paused_;
  QByteArray paused_rest_;
};

// --- The installer's stand-in.

class RecordingInstaller : public Installer {
 public:
  void install(const QString& package, std::function<void(QString)> done) override {
    QFile f(package);
    installed.push_back(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable"));
    finish = std::move(done);
  }
  void relaunch() override { ++relaunches; }

  std::vector<QByteArray> installed;  // the bytes of each package handed over
  std::function<void(QString)> finish;
  int relaunches = 0;
};

// --- The signed release, made once per run with scripts/make-feed.

struct Release {
  QTemporaryDir dir;
  QByteArray package;
  QByteArray public_key;
  nlohmann::json feed;  // one item, url "/pkg.deb"
  std::string error;
};

Release& release() {
  static Release made = [] {
    Release r;
    const QString script = QString(MIRVEX_SOURCE_DIR) + "/scripts/make-feed";
    const QString key = r.dir.filePath("test-only-signing-key.pem");
    QProcess p;
    p.start(script, {"--new-key", key});
    if (!p.waitForFinished(30'000) || p.exitCode() != 0) {
      r.error = "make-feed --new-key: " + p.readAllStandardError().toStdString();
      return r;
    }
    r.public_key = p.readAllStandardOutput().trimmed();
    // 200 kB that stand in for a package (the installer is a recording stand-in).
    for (int i = 0; i < 200'000; ++i) r.package.append(char((i * 131) ^ (i >> 8)));
    QFile pkg(r.dir.filePath("pkg.deb")), notes(r.dir.filePath("notes.html"));
    pkg.open(QIODevice::WriteOnly);
    pkg.write(r.package);
    pkg.close();
    notes.open(QIODevice::WriteOnly);
    notes.write("<h2>What's new</h2>\n<ul><li>Faster &amp; calmer switching</li><li>Fewer surprises</li></ul>");
    notes.close();
    p.start(script,
            {"--version", "9.9.9", "--notes", notes.fileName(), key, pkg.fileName(), "https://placeholder/pkg.deb"});
    if (!p.waitForFinished(30'000) || p.exitCode() != 0) {
      r.error = "make-feed: " + p.readAllStandardError().toStdString();
      return r;
    }
    r.feed = nlohmann::json::parse(p.readAllStandardOutput().toStdString(), nullptr, false);
    return r;
  }();
  return made;
}

// A step, as a word, for the record of the steps the window went through.
std::string name(const Updater::Step& s) {
  static const char* NAMES[] = {"found",    "downloading", "extracting", "failed",
                                "checking", "ready",       "installing", "upToDate"};
  return NAMES[s.index()];
}

class UpdaterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    config_ = new QTemporaryDir;
    ::setenv("XDG_CONFIG_HOME", config_->path().toUtf8().constData(), 1);
    ::setenv("TMPDIR", config_->path().toUtf8().constData(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char arg0[] = "updater_test";
    static char* argv[] = {arg0, nullptr};
    app_ = new QApplication(argc, argv);
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    log::set_system_sink([](std::string_view line) {
      std::lock_guard lock(LOG_MU);
      LOGGED.emplace_back(line);
    });
  }

  static void TearDownTestSuite() {
    log::set_system_sink(nullptr);
    delete app_;
    delete config_;
  }

  void SetUp() override {
    ASSERT_EQ(release().error, "");
    prefs_file_ = std::filesystem::path(config_->path().toStdString()) / "update-test" /
                  (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".plist");
    std::filesystem::remove(prefs_file_);
    server_.routes["/feed.json"] = {feed_json("9.9.9")};
    server_.routes["/pkg.deb"] = {release().package};
  }

  void TearDown() override {
    updater_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The release's feed, with the version and any field changed.
  QByteArray feed_json(const std::string& version, const nlohmann::json& changes = nlohmann::json::object()) const {
    nlohmann::json feed = release().feed;
    nlohmann::json& item = feed["items"][0];
    item["version"] = version;
    item["url"] = server_.url("/pkg.deb").toStdString();
    item.update(changes);
    return QByteArray::fromStdString(feed.dump());
  }

  UpdatePrefs prefs() const { return UpdatePrefs(Defaults::at_path(prefs_file_)); }

  // Starts an updater on the loopback feed; its automatic check does not come during a test.
  Updater& start() {
    updater_ = std::make_unique<Updater>();
    QObject::connect(updater_.get(), &Updater::changed, [this] {
      if (steps_.empty() || steps_.back() != name(updater_->step())) steps_.push_back(name(updater_->step()));
    });
    updater_->start(FeedConfig{QUrl(server_.url("/feed.json")), release().public_key, Updater::current(),
                               /*first_check_delay_ms=*/3'600'000, /*allow_loopback_http=*/true},
                    prefs(), installer_);
    return *updater_;
  }

  UpdateView* view() const { return updater_->window(); }
  QString text(const char* part) const { return view()->findChild<QLabel*>(part)->text(); }
  QPushButton* button(const char* part) const { return view()->findChild<QPushButton*>(part); }
  QProgressBar* bar() const { return view()->findChild<QProgressBar*>("progress"); }
  template <class S>
  bool at() const {
    return std::holds_alternative<S>(updater_->step());
  }
  bool shown() const { return view() && view()->isVisible(); }
  bool busy_files_left() const {
    return !QDir(config_->path()).entryList({"mirvex-update-*"}, QDir::AllEntries | QDir::Hidden).isEmpty();
  }
  static std::vector<std::string> logged() {
    std::lock_guard lock(LOG_MU);
    return LOGGED;
  }

  static inline QTemporaryDir* config_ = nullptr;
  static inline QApplication* app_ = nullptr;
  static inline std::mutex LOG_MU;
  static inline std::vector<std::string> LOGGED;

  Server server_;
  std::shared_ptr<RecordingInstaller> installer_ = std::make_shared<RecordingInstaller>();
  std::unique_ptr<Updater> updater_;
  std::filesystem::path prefs_file_;
  std::vector<std::string> steps_;
};

TEST_F(UpdaterTest, WalksFromCheckToInstallAndRelaunch) {
  const qint64 half = release().package.size() / 2;
  server_.routes["/pkg.deb"].pause_after = half;
  Updater& u = start();
  ASSERT_TRUE(u.hasUpdater());
  EXPECT_TRUE(prefs().automatic_decided()) << "the first start settles automatic checks (on)";
  EXPECT_TRUE(u.automatic());

  u.checkNow();
  ASSERT_TRUE(shown());
  EXPECT_EQ(text("headline"), "Checking for updates…");
  EXPECT_EQ(text("detail"), "mirvex " + Updater::current() + " is installed.");
  EXPECT_EQ(bar()->maximum(), 0) << "indeterminate";
  EXPECT_FALSE(button("primary")->isEnabled());

  ASSERT_TRUE(wait_until([&] { return at<Updater::Found>(); }));
  EXPECT_EQ(u.version(), "9.9.9");
  EXPECT_EQ(text("headline"), "mirvex 9.9.9 is available");
  EXPECT_EQ(text("detail"), "You have " + Updater::current() + ". mirvex reopens on its own once the update is in.");
  EXPECT_TRUE(button("skip")->isVisible());
  EXPECT_EQ(button("secondary")->text(), "Later");
  EXPECT_EQ(button("primary")->text(), "Install Update");
  EXPECT_FALSE(bar()->isVisible());
  const QString notes = view()->findChild<QLabel*>("notes")->text();
  EXPECT_TRUE(notes.startsWith("What's new")) << notes.toStdString();
  EXPECT_TRUE(notes.contains("Faster & calmer switching")) << notes.toStdString();
  EXPECT_TRUE(installer_->installed.empty());

  button("primary")->click();
  ASSERT_TRUE(wait_until([&] {
    const auto* d = std::get_if<Updater::Downloading>(&u.step());
    return d && d->received == uint64_t(half);
  }));
  const auto& d = std::get<Updater::Downloading>(u.step());
  EXPECT_EQ(d.expected, uint64_t(release().package.size()));
  EXPECT_EQ(text("headline"), "Downloading mirvex 9.9.9…");
  EXPECT_EQ(text("detail"), "100 kB of 200 kB");
  EXPECT_EQ(bar()->value(), 500);
  EXPECT_EQ(button("secondary")->text(), "Cancel");
  EXPECT_EQ(button("primary")->text(), "Install and Relaunch");
  EXPECT_FALSE(button("primary")->isEnabled());

  server_.release();
  ASSERT_TRUE(wait_until([&] { return at<Updater::Ready>(); }));
  EXPECT_EQ(text("headline"), "mirvex 9.9.9 is ready to install");
  EXPECT_EQ(text("detail"), "mirvex closes, updates and reopens. Your settings stay as they are.");
  EXPECT_EQ(bar()->value(), bar()->maximum());
  EXPECT_TRUE(button("primary")->isEnabled());
  EXPECT_EQ(button("secondary")->text(), "Later");
  EXPECT_TRUE(installer_->installed.empty()) << "nothing is installed before the user says so";

  // Return presses the primary button.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(view(), &enter);
  ASSERT_EQ(installer_->installed.size(), 1u);
  EXPECT_EQ(installer_->installed[0], release().package);
  EXPECT_TRUE(at<Updater::Installing>());
  EXPECT_EQ(text("headline"), "Installing mirvex 9.9.9…");
  EXPECT_EQ(text("detail"), "mirvex reopens in a moment.");
  EXPECT_FALSE(button("secondary")->isEnabled());
  EXPECT_EQ(installer_->relaunches, 0);

  installer_->finish({});
  EXPECT_EQ(installer_->relaunches, 1);
  EXPECT_FALSE(shown());
  EXPECT_EQ(steps_,
            (std::vector<std::string>{"checking", "found", "downloading", "extracting", "ready", "installing"}));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(busy_files_left()) << "the downloaded package is removed after the session";
}

TEST_F(UpdaterTest, SkipRemembersTheVersionAndAutomaticChecksThenIgnoreIt) {
  Updater& u = start();
  u.checkNow();
  ASSERT_TRUE(wait_until([&] { return at<Updater::Found>(); }));
  button("skip")->click();
  EXPECT_FALSE(shown());
  EXPECT_EQ(prefs().skipped(), "9.9.9");
  EXPECT_TRUE(installer_->installed.empty());

  // The daily check (due: the last one is long ago) finds the skipped release and says nothing.
  prefs().set_last_check(0);
  const size_t requests = server_.requests.size();
  updater_ = std::make_unique<Updater>();
  updater_->start(FeedConfig{QUrl(server_.url("/feed.json")), release().public_key, Updater::current(),
                             /*first_check_delay_ms=*/0, /*allow_loopback_http=*/true},
                  prefs(), installer_);
  ASSERT_TRUE(wait_until([&] { return prefs().last_check() != 0; }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(shown()) << "a skipped release is not offered by an automatic check";
  EXPECT_EQ(server_.requests.size(), requests + 1) << "the feed only";

  // Asked for by the user, it is offered again.
  updater_->checkNow();
  ASSERT_TRUE(wait_until([&] { return at<Updater::Found>(); }));
}

TEST_F(UpdaterTest, LaterLeavesEverythingAsItWas) {
  Updater& u = start();
  UpdatePrefs p = prefs();
  p.set_automatic(false);
  u.checkNow();
  ASSERT_TRUE(wait_until([&] { return at<Updater::Found>(); }));
  button("secondary")->click();
  EXPECT_FALSE(shown());
  EXPECT_EQ(prefs().skipped(), "");
  EXPECT_FALSE(prefs().automatic());
  EXPECT_TRUE(installer_->installed.empty());
  EXPECT_TRUE(std::find(server_.requests.begin(), server_.requests.end(), "/pkg.deb") == server_.requests.end());

  // Later on a downloaded release drops the download.
  u.checkNow();
  ASSERT_TRUE(wait_until([&] { return at<Updater::Found>(); }));
  button("primary")->click();
  ASSERT_TRUE(wait_until([&] { return at<Updater::Ready>(); }));
  EXPECT_TRUE(busy_files_left());
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(view(), &escape);
  EXPECT_FALSE(shown());
  EXPECT_FALSE(busy_files_left());
  EXPECT_TRUE(installer_->installed.empty());
  EXPECT_EQ(prefs().skipped(), "");
}

// Each refusal ends on "mirvex couldn't update" with its reason, nothing handed to the
// installer and no download left behind; OK closes and the next check starts afresh.
TEST_F(UpdaterTest, RefusesBadReleasesWithAClearMessage) {
  const QByteArray package = release().package;
  const qint64 size = package.size();
  QByteArray tampered = package;
  tampered[1234] = char(tampered[1234] ^ 1);
  struct Case {
    const char* name;
    std::function<void()> serve;
    bool found;  // the release is offered first (and Install pressed)
    QString message;
  };
  const Case cases[] = {
      {"package changed after signing", [&] { server_.routes["/pkg.deb"] = {tampered}; }, true,
       "The update's signature does not verify; nothing was installed."},
      {"signature of something else",
       [&] {
         server_.routes["/feed.json"] = {feed_json("9.9.9", {{"signature", std::string(86, 'A') + "=="}})};
       },
       true, "The update's signature does not verify; nothing was installed."},
      {"connection ends early",
       [&] {
         server_.routes["/pkg.deb"] = {package.left(size / 3), 200, size};
       },
       true, QString("The download is incomplete (%1 of %2 bytes); nothing was installed.").arg(size / 3).arg(size)},
      {"shorter file than the feed says", [&] { server_.routes["/pkg.deb"] = {package.left(size - 1)}; }, true,
       QString("The download is incomplete (%1 of %2 bytes); nothing was installed.").arg(size - 1).arg(size)},
      {"longer file than the feed says", [&] { server_.routes["/pkg.deb"] = {package + "more"}; }, true,
       QString("The download is larger than the update feed says (%1 bytes); nothing was installed.").arg(size)},
      {"package missing", [&] { server_.routes.erase("/pkg.deb"); }, true,
       "The download failed: the server answered 404."},
      {"feed not JSON", [&] { server_.routes["/feed.json"] = {"<rss><channel></channel>"}; }, false,
       "The update feed is not valid JSON."},
      {"feed truncated", [&] { server_.routes["/feed.json"] = {feed_json("9.9.9").chopped(10)}; }, false,
       "The update feed is not valid JSON."},
      {"lower version", [&] { server_.routes["/feed.json"] = {feed_json("0.0.1")}; }, false,
       "The update feed offers mirvex 0.0.1, older than the installed " + Updater::current() +
           "; nothing was installed."},
      {"package not over HTTPS",
       [&] {
         server_.routes["/feed.json"] = {feed_json("9.9.9", {{"url", "http://example.org/pkg.deb"}})};
       },
       false, "The update feed names a package address that is not HTTPS; nothing was installed."},
      {"feed missing", [&] { server_.routes.erase("/feed.json"); }, false, ""},
  };
  Updater& u = start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.serve();
    u.checkNow();
    if (c.found) {
      ASSERT_TRUE(wait_until([&] { return at<Updater::Found>(); }));
      button("primary")->click();
    }
    ASSERT_TRUE(wait_until([&] { return at<Updater::Failed>(); }));
    if (c.message.isEmpty())
      EXPECT_TRUE(text("detail").startsWith("The update feed could not be fetched: ")) << text("detail").toStdString();
    else EXPECT_EQ(text("detail"), c.message);
    EXPECT_EQ(text("headline"), "mirvex couldn't update");
    EXPECT_EQ(button("primary")->text(), "OK");
    EXPECT_FALSE(button("secondary")->isVisible());
    EXPECT_FALSE(bar()->isVisible());
    EXPECT_TRUE(installer_->installed.empty());
    EXPECT_FALSE(busy_files_left());
    button("primary")->click();
    EXPECT_FALSE(shown());
  }
  EXPECT_EQ(prefs().skipped(), "");
}

TEST_F(UpdaterTest, EscapeCancelsACheckAndAcknowledgesTheEnd) {
  server_.routes["/feed.json"].never_answer = true;
  Updater& u = start();
  u.checkNow();
  ASSERT_TRUE(wait_until([&] { return server_.requests.size() == 1; }));
  ASSERT_TRUE(at<Updater::Checking>());
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(view(), &escape);
  EXPECT_FALSE(shown());
  EXPECT_TRUE(wait_until([&] { return server_.closed == 1; })) << "the request never answered was aborted";

  // A new check runs (the cancelled one ended); the release is the installed one.
  server_.routes["/feed.json"] = {feed_json(Updater::current().toStdString())};
  u.checkNow();
  ASSERT_TRUE(wait_until([&] { return at<Updater::UpToDate>(); }));
  EXPECT_EQ(text("headline"), "mirvex is up to date");
  EXPECT_EQ(text("detail"), Updater::current() + " is the newest version.");
  EXPECT_FALSE(button("secondary")->isVisible());
  QApplication::sendEvent(view(), &escape);
  EXPECT_FALSE(shown());
  u.checkNow();
  EXPECT_TRUE(shown()) << "acknowledged: the next check starts a session";
  ASSERT_TRUE(wait_until([&] { return at<Updater::UpToDate>(); }));
}

TEST_F(UpdaterTest, CancellingTheDownloadStopsItAndKeepsNothing) {
  server_.routes["/pkg.deb"].pause_after = 1000;
  Updater& u = start();
  u.checkNow();
  ASSERT_TRUE(wait_until([&] { return at<Updater::Found>(); }));
  button("primary")->click();
  ASSERT_TRUE(wait_until([&] {
    return server_.paused() && at<Updater::Downloading>() && std::get<Updater::Downloading>(u.step()).received == 1000;
  }));
  EXPECT_TRUE(busy_files_left());
  button("secondary")->click();
  EXPECT_FALSE(shown());
  EXPECT_FALSE(busy_files_left());
  server_.release();
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(shown());
  EXPECT_TRUE(installer_->installed.empty());
}

TEST_F(UpdaterTest, AFailedInstallIsReportedAndNothingRestarts) {
  Updater& u = start();
  u.checkNow();
  ASSERT_TRUE(wait_until([&] { return at<Updater::Found>(); }));
  button("primary")->click();
  ASSERT_TRUE(wait_until([&] { return at<Updater::Ready>(); }));
  button("primary")->click();
  ASSERT_EQ(installer_->installed.size(), 1u);
  installer_->finish("The installation was not authorised.");
  EXPECT_TRUE(at<Updater::Failed>());
  EXPECT_EQ(text("detail"), "The installation was not authorised.");
  EXPECT_EQ(installer_->relaunches, 0);
}

// Automatic checks report nothing but a release to offer: errors and "up to date" are logged.
TEST_F(UpdaterTest, AutomaticChecksAreQuietUnlessThereIsARelease) {
  server_.routes["/feed.json"] = {"not json"};
  prefs().set_last_check(0);
  updater_ = std::make_unique<Updater>();
  updater_->start(FeedConfig{QUrl(server_.url("/feed.json")), release().public_key, Updater::current(), 0, true},
                  prefs(), installer_);
  ASSERT_TRUE(wait_until([&] {
    const auto l = logged();
    return std::find(l.begin(), l.end(), "update: The update feed is not valid JSON.") != l.end();
  }));
  EXPECT_FALSE(updater_->window());

  prefs().set_last_check(0);
  server_.routes["/feed.json"] = {feed_json("9.9.9")};
  updater_ = std::make_unique<Updater>();
  updater_->start(FeedConfig{QUrl(server_.url("/feed.json")), release().public_key, Updater::current(), 0, true},
                  prefs(), installer_);
  ASSERT_TRUE(wait_until([&] { return updater_->window() && at<Updater::Found>(); }));
}

TEST_F(UpdaterTest, CheckNowDuringAnAutomaticCheckShowsIt) {
  server_.routes["/feed.json"] = {feed_json(Updater::current().toStdString()), 200, -1, -1, true};
  prefs().set_last_check(0);
  updater_ = std::make_unique<Updater>();
  updater_->start(FeedConfig{QUrl(server_.url("/feed.json")), release().public_key, Updater::current(), 0, true},
                  prefs(), installer_);
  ASSERT_TRUE(wait_until([&] { return server_.requests.size() == 1; }));
  EXPECT_FALSE(updater_->window()) << "an automatic check runs unseen";
  updater_->checkNow();
  ASSERT_TRUE(shown());
  EXPECT_TRUE(at<Updater::Checking>());
  EXPECT_EQ(server_.requests.size(), 1u) << "the check under way goes on";
  updater_->secondary();  // cancel
  EXPECT_FALSE(shown());
  server_.routes["/feed.json"].never_answer = false;
  updater_->checkNow();
  ASSERT_TRUE(wait_until([&] { return at<Updater::UpToDate>(); }));
}

TEST_F(UpdaterTest, AnUnusableConfigurationStartsNoUpdater) {
  struct Case {
    FeedConfig config;
    std::string line;
  };
  const QByteArray key = release().public_key;
  const QString v = Updater::current();
  const Case cases[] = {
      {{QUrl(server_.url("/feed.json")), key, v},
       "mirvex: updater did not start: the update feed address is not an HTTPS address: " +
           server_.url("/feed.json").toStdString()},
      {{QUrl("http://example.org/feed.json"), key, v, 0, true},
       "mirvex: updater did not start: the update feed address is not an HTTPS address: http://example.org/feed.json"},
      {{QUrl("https://example.org/feed.json"), "c2hvcnQ=", v},
       "mirvex: updater did not start: the update key is not a base64 Ed25519 public key"},
      {{QUrl("https://example.org/feed.json"), key, "dev"},
       "mirvex: updater did not start: this build's version is not a release number: dev"},
  };
  for (const Case& c : cases) {
    Updater u;
    u.start(c.config, prefs(), installer_);
    EXPECT_FALSE(u.hasUpdater()) << c.line;
    EXPECT_TRUE(u.automatic()) << "true without an updater";
    u.checkNow();
    u.setAutomatic(false);
    EXPECT_FALSE(u.window());
    EXPECT_EQ(logged().back(), c.line);
  }
  EXPECT_TRUE(server_.requests.empty());
  EXPECT_FALSE(prefs().automatic_decided()) << "nothing written without an updater";

  // This build carries no feed: the updater of mirvex_updater_start stays absent.
  Updater::replace_shared().start();
  EXPECT_FALSE(Updater::shared()->hasUpdater());
  EXPECT_EQ(logged().back(), "mirvex: updater did not start: this build carries no update feed");
}

TEST_F(UpdaterTest, TheMenuOffersCheckForUpdatesOnlyWhileAnUpdaterRuns) {
  const auto first_entries = [](QMainWindow& w) {
    lib::install_main_menu(w);
    QStringList out;
    for (QAction* a : w.menuBar()->actions().first()->menu()->actions()) out << (a->isSeparator() ? "-" : a->text());
    return out;
  };
  Updater::replace_shared().start();
  QMainWindow without;
  EXPECT_EQ(first_entries(without), (QStringList{"Close Window", "-", "Quit mirvex"}));

  Updater::replace_shared().start(
      FeedConfig{QUrl(server_.url("/feed.json")), release().public_key, Updater::current(), 3'600'000, true}, prefs(),
      installer_);
  QMainWindow with;
  EXPECT_EQ(first_entries(with), (QStringList{"Check for Updates…", "-", "Close Window", "-", "Quit mirvex"}));
  with.menuBar()->actions().first()->menu()->actions().first()->trigger();
  EXPECT_TRUE(Updater::shared()->window() && std::holds_alternative<Updater::Checking>(Updater::shared()->step()));
  Updater::replace_shared();  // closes its window
}

// The window's rules, driven through the framework's reports directly.
TEST_F(UpdaterTest, ProgressAndReportsOutOfStep) {
  Updater u;
  u.show_download_initiated([] {});
  auto* v = u.window();
  auto* bar = v->findChild<QProgressBar*>("progress");
  auto* detail = v->findChild<QLabel*>("detail");
  u.show_download_received(5000);
  EXPECT_EQ(bar->maximum(), 0) << "indeterminate until the size is known";
  EXPECT_EQ(detail->text(), "Starting the download…");
  u.show_download_expected_length(4000);
  EXPECT_EQ(detail->text(), "5 kB of 4 kB");
  EXPECT_EQ(bar->value(), bar->maximum()) << "more than expected is a full bar, no more";

  u.show_extraction_started();
  u.show_extraction_progress(0.25);
  EXPECT_EQ(std::get<Updater::Extracting>(u.step()).fraction, 0.25);
  EXPECT_EQ(bar->value(), bar->maximum() / 4);
  u.show_download_received(100);
  u.show_download_expected_length(100);
  EXPECT_EQ(std::get<Updater::Extracting>(u.step()).fraction, 0.25) << "data and size reports outside a download";
  u.secondary();
  EXPECT_TRUE(u.window()) << "extracting cannot be cancelled";
}

TEST_F(UpdaterTest, SkipAndLaterBothCloseAndDifferOnlyInTheChoice) {
  for (const char* press : {"skip", "secondary", "primary"}) {
    SCOPED_TRACE(press);
    Updater u;
    std::vector<Choice> choices;
    u.show_update_found("2.0", "<p>  </p>", [&](Choice c) { choices.push_back(c); });
    EXPECT_FALSE(std::get<Updater::Found>(u.step()).notes) << "blank notes are no notes";
    EXPECT_FALSE(u.window()->findChild<QScrollArea*>()->parentWidget()->isVisible());
    u.window()->findChild<QPushButton*>(press)->click();
    const Choice expected = press == std::string("skip")        ? Choice::Skip
                            : press == std::string("secondary") ? Choice::Dismiss
                                                                : Choice::Install;
    EXPECT_EQ(choices, std::vector<Choice>{expected});
    EXPECT_EQ(u.window() != nullptr, expected == Choice::Install) << "install keeps the window for the download";
  }
}

// The stages as people see them: light and dark, written as PNG files (into
// $MIRVEX_UPDATE_SHOTS when set), each laid out without clipped text.
TEST_F(UpdaterTest, StagesRenderLightAndDark) {
  const QString dir = qEnvironmentVariableIsSet("MIRVEX_UPDATE_SHOTS") ? qEnvironmentVariable("MIRVEX_UPDATE_SHOTS")
                                                                       : config_->filePath("update-shots");
  QDir().mkpath(dir);
  const QString notes =
      "<h3>What's new</h3><ul><li>Windows of the same app are grouped when you hold the trigger longer.</li>"
      "<li>The focus outline follows windows that move.</li><li>Settings open faster.</li>"
      "<li>Many small fixes.</li><li>Translations.</li><li>Faster start.</li><li>Quieter logs.</li>"
      "<li>Smaller package.</li><li>Clearer errors.</li><li>Even more lines, so that the notes scroll.</li></ul>";
  const std::vector<std::pair<std::string, Updater::Step>> stages = {
      {"checking", Updater::Checking{}},
      {"found", Updater::Found{plain_notes(notes)}},
      {"found-plain", Updater::Found{}},
      {"downloading-start", Updater::Downloading{0, 0}},
      {"downloading", Updater::Downloading{7'340'032, 18'874'368}},
      {"extracting", Updater::Extracting{0.6}},
      {"ready", Updater::Ready{}},
      {"installing", Updater::Installing{}},
      {"up-to-date", Updater::UpToDate{}},
      {"failed", Updater::Failed{"The update's signature does not verify; nothing was installed."}},
  };
  std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
  for (const lib::Appearance& a : {lib::light_appearance(), lib::dark_appearance()})
    for (const auto& [file, step] : stages) {
      SCOPED_TRACE(file + "-" + a.name.toStdString());
      Updater u;
      u.show_update_found("1.4.0", "", [](Choice) {});
      u.show(step);
      UpdateView* v = u.window();
      v->setStyle(fusion.get());
      for (QWidget* child : v->findChildren<QWidget*>()) child->setStyle(fusion.get());
      v->setPalette(a.palette);
      v->adjustSize();
      EXPECT_EQ(v->width(), 440);
      for (QLabel* l : v->findChildren<QLabel*>())
        if (l->isVisible() && l->objectName() != "notes") {
          EXPECT_GE(l->height(), l->heightForWidth(l->width())) << l->objectName().toStdString() << " is clipped";
        }
      for (QPushButton* b : v->findChildren<QPushButton*>())
        if (b->isVisible()) {
          EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
          EXPECT_TRUE(v->rect().contains(b->geometry().translated(b->parentWidget()->mapTo(v, QPoint()))))
              << b->text().toStdString();
        }
      if (auto* area = v->findChild<QScrollArea*>(); area->isVisible()) {
        EXPECT_LE(area->height(), 160);
      }
      QImage img(v->size() * 2, QImage::Format_ARGB32_Premultiplied);
      img.setDevicePixelRatio(2);
      img.fill(a.palette.color(QPalette::Window));
      v->render(&img);
      EXPECT_TRUE(img.save(QDir(dir).filePath(QString::fromStdString(file) + "-" + a.name + ".png")));
    }
}

}  // namespace
}  // namespace mirvex::update
