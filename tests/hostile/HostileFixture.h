#pragma once

// The real report window over a real database: the real data session connected to the row's data source, the
// real toolbar, field tools and report runner (writing its PDF into a folder of the test's), and the
// recording doubles only where the program would end or prompt, so that the test sees it instead of ending.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <map>
#include <memory>

#include "odbc/DataSources.h"
#include "report_window/Dalvemo.h"
#include "suite/data_session/DataSession.h"
#include "suite/odbc/Connection.h"
#include "suite/odbc/Statement.h"
#include "suite/report_runner/ReportRunner.h"
#include "suite/toolbar/ReportToolbar.h"
#include "suite/utility/FieldTools.h"
#include "support/Doubles.h"
#include "support/Eventually.h"

namespace hostile {

// The number of rows of every table, by name: what "the database is unchanged" compares.
inline std::map<QString, qint64> rowCounts(const QString& dataSource) {
  auto db = suite::odbc::Connection::connect(dataSource, {}, {});
  const QString list = db.dbmsName().contains(QStringLiteral("SQLite"), Qt::CaseInsensitive)
                           ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")
                           : QStringLiteral(
                                 "SELECT table_name FROM information_schema.tables WHERE table_schema = "
                                 "current_schema() AND table_type = 'BASE TABLE'");
  QStringList tables;
  {
    suite::odbc::Statement s(db);
    s.execute(list);
    while (s.fetch()) tables << s.value(0).toString();
  }
  std::map<QString, qint64> counts;
  for (const QString& table : tables) {
    suite::odbc::Statement s(db);
    s.execute(QStringLiteral("SELECT COUNT(*) FROM ") + db.quoteIdentifier(table));
    counts[table.toUpper()] = s.fetch() ? s.value(0).toLongLong() : -1;
  }
  return counts;
}

// Closes every dialog that comes up while it lives, as a user dismissing it would, and keeps what it said.
class DialogWatcher {
 public:
  DialogWatcher() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (!dialog || !dialog->isVisible()) continue;
        QStringList texts{QString::fromLatin1(dialog->metaObject()->className())};
        for (const QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
        seen << texts.join(u'\n');
        dialog->reject();
      }
    });
    timer_.start();
  }
  QStringList seen;

 private:
  QTimer timer_;
};

class RealWindow {
 public:
  // Connects the real data session to the data source with its login, so that start-up uses it as it is.
  void connect(const QString& dataSource) {
    components::Shared<components::FieldTools>::Install(std::make_unique<suite::utility::FieldTools>());
    auto session = std::make_unique<suite::data_session::DataSession>(
        [this](const QString&, const QString& text) { sessionMessages << text; });
    this->session = session.get();
    components::Shared<components::DataSession>::Install(std::move(session));
    auto runner = std::make_unique<suite::report_runner::ReportRunner>();
    pdf = dir.filePath(QStringLiteral("report.pdf"));
    runner->setPdfOutput(pdf);
    this->runner = runner.get();
    components::Shared<components::ReportRunner>::Install(std::move(runner));
    components::TBarRep::SetFactory(
        [](QWidget* parent) { return new suite::toolbar::ReportToolbar(parent); });
    doubles.platform->executableFolder = QStringLiteral(DALVEMO_SOURCE_DIR);

    const dbtest::Login login = dbtest::login(dataSource);
    this->session->SetDbName(dataSource);
    this->session->SetUsuario(login.user);
    this->session->SetPassword(login.password);
    this->session->Connect(0, dbtest::kLoginSeconds);
    ASSERT_TRUE(this->session->IsConnected()) << dbtest::redacted(sessionMessages.join(u'\n'));
  }

  void open() {
    window = std::make_unique<Dalvemo>();
    ASSERT_FALSE(doubles.platform->endedWith.has_value()) << "the window did not load";
    window->show();
    window->activateWindow();
    ASSERT_TRUE(support::waitForActive(window.get()));
  }

  ~RealWindow() {
    window.reset();
    components::TBarRep::SetFactory({});
    components::Shared<components::ReportRunner>::Reset();
    components::Shared<components::DataSession>::Reset();
    components::Shared<components::FieldTools>::Reset();
  }

  // A toolbar button pressed with the mouse.
  void press(const char* key) {
    auto* button = window->TBarRep1->findChild<QToolButton*>(QString::fromLatin1(key));
    ASSERT_NE(button, nullptr) << key;
    ASSERT_TRUE(button->isEnabled()) << key;
    QTest::mouseClick(button, Qt::LeftButton);
  }

  // The errors the window's failure rule showed, for failure messages.
  std::string shownErrors() const {
    QStringList out;
    for (const auto& [number, description] : doubles.platform->messages) {
      out << QString::number(number) + QStringLiteral(": ") + description;
    }
    return dbtest::redacted(out.join(u'\n'));
  }

  doubles::InstalledDoubles doubles;
  suite::data_session::DataSession* session = nullptr;
  suite::report_runner::ReportRunner* runner = nullptr;
  QStringList sessionMessages;
  QTemporaryDir dir;
  QString pdf;
  std::unique_ptr<Dalvemo> window;
};

// Types the text into the widget as a keyboard would, one key event per character: ASCII characters with
// their own keys, any other character (an accented letter, an emoji) as one event carrying its text, as a
// dead key or an input method delivers it.
inline void type(QWidget& widget, const QString& text) {
  for (const char32_t codePoint : text.toUcs4()) {
    if (codePoint < 0x80) {
      QTest::keyClick(&widget, static_cast<char>(codePoint));
    } else {
      QTest::sendKeyEvent(QTest::Click, &widget, Qt::Key_unknown, QString::fromUcs4(&codePoint, 1),
                          Qt::NoModifier);
    }
  }
}

}  // namespace hostile
