#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <csignal>
#include <memory>

#include "runtime/ControlArray.h"
#include "runtime/RuntimeError.h"
#include "suite/utility/GeneralTools.h"
#include "suite/utility/WindowSettings.h"
#include "support/Eventually.h"

namespace {

using namespace Qt::StringLiterals;

// A window with the kinds of controls the report window has: option groups in frames, control arrays of check
// boxes and options, and single check boxes.
struct TestWindow : QWidget {
  // Declaration order matters: chkorden takes frmOrden as its parent, so the frame has to be
  // initialised first. Qt's parent links delete the controls with the window.
  QGroupBox* frmOrden = new QGroupBox(u"Ordenado por"_s, this);
  runtime::ControlArray<QRadioButton> optOrden{u"optOrden"_s};
  QCheckBox* chkorden = new QCheckBox(u"D&escendente"_s, frmOrden);
  QGroupBox* Frame2 = new QGroupBox(u"Tipo Reporte"_s, this);
  runtime::ControlArray<QRadioButton> OptTipoReporte{u"OptTipoReporte"_s};
  QGroupBox* Frame3 = new QGroupBox(u"Adicionales"_s, this);
  runtime::ControlArray<QCheckBox> ChkFiltro{u"ChkFiltro"_s};
  QCheckBox* ChkFiltroRubro = new QCheckBox(u"Agrupar Por &Rubro"_s, this);

  // The argument sets how many members optOrden gets. It must be at least 1, since the constructor
  // ends by selecting member 0.
  explicit TestWindow(int options = 4) {
    // Saved settings are found again by these object names. The window's matches the one in
    // settingsFile(), and the frames' are the keys under OptionGroups.
    setObjectName(u"Dalvemo"_s);
    frmOrden->setObjectName(u"frmOrden"_s);
    Frame2->setObjectName(u"Frame2"_s);
    Frame3->setObjectName(u"Frame3"_s);
    chkorden->setObjectName(u"chkorden"_s);
    ChkFiltroRubro->setObjectName(u"ChkFiltroRubro"_s);
    auto* orden = new QVBoxLayout(frmOrden);
    for (int i = 0; i < options; ++i) {
      // Radio buttons exclude each other among siblings, so giving each group its own frame as
      // parent keeps a choice in one from clearing the other.
      auto* option = new QRadioButton(u"Orden %1"_s.arg(i), frmOrden);
      optOrden.Add(i, option);
      orden->addWidget(option);
    }
    orden->addWidget(chkorden);
    auto* tipo = new QVBoxLayout(Frame2);
    for (int i = 0; i < 2; ++i) {
      auto* option = new QRadioButton(u"Tipo %1"_s.arg(i), Frame2);
      OptTipoReporte.Add(i, option);
      tipo->addWidget(option);
    }
    auto* filtros = new QVBoxLayout(Frame3);
    for (int i = 0; i < 4; ++i) {
      auto* box = new QCheckBox(u"Filtro %1"_s.arg(i), Frame3);
      ChkFiltro.Add(i, box);
      filtros->addWidget(box);
    }
    auto* layout = new QVBoxLayout(this);
    for (QWidget* w : {static_cast<QWidget*>(frmOrden), static_cast<QWidget*>(Frame2),
                       static_cast<QWidget*>(Frame3), static_cast<QWidget*>(ChkFiltroRubro)}) {
      layout->addWidget(w);
    }
    // Option 0 is the default of both groups; tests where nothing valid is restored expect to find
    // it still selected.
    optOrden(0).setChecked(true);
    OptTipoReporte(0).setChecked(true);
  }
};

class WindowSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    // Has to precede the first QSettings object of the test, because a new path does not affect
    // objects that already exist. The setting is global to the process, and each test replaces it
    // with its own folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_.path());
  }

  // Lets Qt work out the path from the organisation and application names. Building the object
  // without setting a value creates no file, so this can be used to check that none exists.
  QString settingsFile() const { return QSettings(u"Kelvorn"_s, u"Dalvemo"_s).fileName(); }

  // Creates the parent folder first, since QFile does not. The file is flushed and closed when the
  // function returns, so a restore that follows reads all the bytes.
  static void writeSettings(const QByteArray& bytes, const QString& path) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }

  // Each call uses a new GeneralTools, so a choice cannot reach the next window through a member
  // of that object.
  static void save(QWidget& window) { suite::utility::GeneralTools().ReleaseWindow(window); }
  static void restore(QWidget& window) { suite::utility::GeneralTools().ApplyWindowSettings(window); }

  QTemporaryDir folder_;
};

TEST_F(WindowSettingsTest, ChoicesMadeByTheUserComeBackInTheNextRun) {
  {
    TestWindow window;
    window.show();
    // The clicks aim at the middle of each control, so the layouts must have placed them first.
    ASSERT_TRUE(support::waitForExposed(&window));
    QTest::mouseClick(&window.ChkFiltro(1), Qt::LeftButton);
    QTest::mouseClick(window.chkorden, Qt::LeftButton);
    QTest::mouseClick(&window.optOrden(2), Qt::LeftButton);
    QTest::mouseClick(&window.OptTipoReporte(1), Qt::LeftButton);
    window.ChkFiltro(3).setCheckState(Qt::PartiallyChecked);  // greyed, as only the program sets it
    save(window);
  }

  // The suite's numbers are stored, not Qt's.
  QSettings stored(settingsFile(), QSettings::IniFormat);
  // Ticked is 2 in Qt and stored as 1; greyed is 1 in Qt and stored as 2. Box 1 was clicked and
  // box 3 greyed, so storing Qt's numbers would swap these two results.
  EXPECT_EQ(stored.value(u"CheckBoxes/ChkFiltro(1)"_s).toInt(), 1);
  EXPECT_EQ(stored.value(u"CheckBoxes/ChkFiltro(3)"_s).toInt(), 2);
  EXPECT_EQ(stored.value(u"CheckBoxes/ChkFiltro(0)"_s).toInt(), 0);
  EXPECT_EQ(stored.value(u"OptionGroups/frmOrden"_s).toString(), u"optOrden(2)"_s);

  TestWindow next;
  restore(next);
  EXPECT_EQ(next.ChkFiltro(0).checkState(), Qt::Unchecked);
  EXPECT_EQ(next.ChkFiltro(1).checkState(), Qt::Checked);
  EXPECT_EQ(next.ChkFiltro(2).checkState(), Qt::Unchecked);
  EXPECT_EQ(next.ChkFiltro(3).checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(next.chkorden->checkState(), Qt::Checked);
  EXPECT_EQ(next.ChkFiltroRubro->checkState(), Qt::Unchecked);
  EXPECT_TRUE(next.optOrden(2).isChecked());
  EXPECT_FALSE(next.optOrden(0).isChecked());
  EXPECT_TRUE(next.OptTipoReporte(1).isChecked());
  EXPECT_FALSE(next.OptTipoReporte(0).isChecked());
}

TEST_F(WindowSettingsTest, UntickingIsRememberedToo) {
  TestWindow first;
  first.ChkFiltro(2).setChecked(true);
  save(first);
  first.ChkFiltro(2).setChecked(false);
  save(first);

  TestWindow next;
  // Ticked beforehand so that only a stored 0 can clear it. If the second save merely left the box
  // out, the tick would survive the restore.
  next.ChkFiltro(2).setChecked(true);
  restore(next);
  EXPECT_EQ(next.ChkFiltro(2).checkState(), Qt::Unchecked);
}

TEST_F(WindowSettingsTest, MissingSettingsLeaveTheWindowAsLaidOut) {
  TestWindow window;
  restore(window);
  EXPECT_TRUE(window.optOrden(0).isChecked());
  EXPECT_TRUE(window.OptTipoReporte(0).isChecked());
  EXPECT_EQ(window.ChkFiltro(0).checkState(), Qt::Unchecked);
  // Restoring only reads: it must not leave an empty file behind.
  EXPECT_FALSE(QFile::exists(settingsFile()));
}

TEST_F(WindowSettingsTest, StoredValuesThatFitNoControlAreIgnored) {
  writeSettings(
      "[CheckBoxes]\n"
      "ChkFiltro(0)=banana\n"  // no number
      "ChkFiltro(1)=7\n"       // no check-box value
      "ChkFiltro(9)=1\n"       // a member the window no longer has
      "Gone=1\n"               // a control the window no longer has
      "ChkFiltro(2)=1\n"       // the one good value
      "[OptionGroups]\n"
      "frmOrden=OptTipoReporte(1)\n"  // an option of another group
      "Frame2=optOrden(7)\n"          // an option the window no longer has
      "Frame9=optOrden(3)\n",         // a group the window no longer has
      settingsFile());
  TestWindow window;
  restore(window);
  // One good entry among the bad ones shows that a rejected value does not stop the rest from
  // being applied.
  EXPECT_EQ(window.ChkFiltro(0).checkState(), Qt::Unchecked);
  EXPECT_EQ(window.ChkFiltro(1).checkState(), Qt::Unchecked);
  EXPECT_EQ(window.ChkFiltro(2).checkState(), Qt::Checked);
  // The entry for frmOrden names an option of Frame2, so neither group may move: optOrden stays at
  // 0 and OptTipoReporte is not switched to 1 through another frame's key.
  EXPECT_TRUE(window.optOrden(0).isChecked());
  EXPECT_FALSE(window.optOrden(3).isChecked());
  EXPECT_TRUE(window.OptTipoReporte(0).isChecked());
  EXPECT_FALSE(window.OptTipoReporte(1).isChecked());
}

TEST_F(WindowSettingsTest, CorruptFileIsIgnoredAndReplacedOnTheNextSave) {
  // A readable ChkFiltro(1)=1 sits amid null bytes, an unclosed section header and invalid UTF-8.
  // The box must stay unticked, so no single line is salvaged from a damaged file.
  writeSettings(
      QByteArray("\x89PNG\r\n\x1A\n", 8) + QByteArray(2, '\0') + "[CheckBoxes\nChkFiltro(1)=1\n\xFF\xFE",
      settingsFile());
  TestWindow window;
  restore(window);
  EXPECT_EQ(window.ChkFiltro(1).checkState(), Qt::Unchecked);

  window.ChkFiltro(1).setChecked(true);
  save(window);
  TestWindow next;
  restore(next);
  EXPECT_EQ(next.ChkFiltro(1).checkState(), Qt::Checked);
}

TEST_F(WindowSettingsTest, OptionWithoutItsSelectionIsNotForced) {
  // An option group left with no selection stores none, and the next window keeps its own default.
  TestWindow window;
  // Qt refuses to uncheck the selected button of an exclusive group, so exclusivity is lifted
  // first to reach the state with no selection.
  window.optOrden(0).setAutoExclusive(false);
  window.optOrden(0).setChecked(false);
  save(window);
  TestWindow next;
  restore(next);
  EXPECT_TRUE(next.optOrden(0).isChecked());
}

TEST_F(WindowSettingsTest, SettingsAreKeptPerWindow) {
  TestWindow report;
  report.ChkFiltro(0).setChecked(true);
  save(report);

  TestWindow other;
  // Both windows have the same controls and therefore the same keys; the object name alone keeps
  // the tick saved for the first from reaching this one.
  other.setObjectName(u"Otro"_s);
  restore(other);
  EXPECT_EQ(other.ChkFiltro(0).checkState(), Qt::Unchecked);
}

TEST_F(WindowSettingsTest, SaveThatCannotWriteFailsWithPermissionDenied) {
  // A folder where the settings file should be cannot be written over.
  ASSERT_TRUE(QDir().mkpath(settingsFile()));
  TestWindow window;
  // Caught by hand because the error's number is checked as well as its type. An exception of
  // another type passes through and fails the test.
  try {
    save(window);
    ADD_FAILURE() << "saving did not fail";
  } catch (const runtime::RuntimeError& error) {
    EXPECT_EQ(error.number(), runtime::errors::kPermissionDenied);
  }
}

// A save that cannot be written (here: a file-size limit that no write can pass, which holds for every user)
// fails, and the choices saved before are still there for the next run.
TEST_F(WindowSettingsTest, SaveThatFailsHalfWayKeepsTheSettingsSavedBefore) {
  TestWindow window;
  window.ChkFiltro(2).setChecked(true);
  save(window);
  QFile saved(settingsFile());
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QByteArray before = saved.readAll();
  saved.close();

  window.ChkFiltro(2).setChecked(false);
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit small{8, limit.rlim_max};
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing us
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool failed = false;
  try {
    save(window);
  } catch (const runtime::RuntimeError& error) {
    failed = error.number() == runtime::errors::kPermissionDenied;
  }
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previous);

  EXPECT_TRUE(failed) << "the failed save was not reported";
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // The file, which the next run reads (this process keeps what it last set, saved or not).
  EXPECT_EQ(saved.readAll(), before);
}

}  // namespace
