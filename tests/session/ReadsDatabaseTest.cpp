#include <gtest/gtest.h>

#include <QUuid>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "Printing.h"
#include "odbc/DataSources.h"
#include "session/ModGlobal.h"
#include "suite/data_session/DataSession.h"
#include "suite/odbc/Connection.h"
#include "support/Doubles.h"

// Cfg and NombreReporte through the real data session and the ODBC driver manager, on the writable copy of
// the demo database. Each case inserts its own rows under keys that no other test uses.

namespace {

using namespace Qt::StringLiterals;
namespace prompt = components::prompt;

// A key of the demo tables that no other case or test process uses; short enough for the 50-character
// columns.
QString UniqueKey() {
  return u"T"_s + QUuid::createUuid().toString(QUuid::Id128).left(20);
}

// What a case works with: its own key (K) and the helpers to insert rows and call the function.
struct Fixture {
  QString key;
  suite::odbc::Connection* db;
  void insertConfig(const QString& clave, const QVariant& valor) const {
    db->execute(u"INSERT INTO TA_CONFIGURACION (CLAVE, Valor) VALUES (?, ?)"_s, {clave, valor});
  }
  void insertReport(const QString& nombre, const QVariant& archivo) const {
    db->execute(u"INSERT INTO TA_REPORTES (NOMBRE, Archivo) VALUES (?, ?)"_s, {nombre, archivo});
  }
};

const QVariant kNull = QVariant(QMetaType::fromType<QString>());

struct DbCase {
  const char* tag;
  std::function<void(const Fixture&)> arrange;
  std::function<QString(const Fixture&)> call;
  std::function<QString(const Fixture&)> expected;
  std::deque<int16_t> answers = {};
  std::vector<std::pair<int, QString>> prompts = {};  // error number and context, in order
};

void PrintTo(const DbCase& c, std::ostream* os) {
  *os << c.tag;
}

class ReadsDatabaseTest : public ::testing::TestWithParam<DbCase> {};

TEST_P(ReadsDatabaseTest, ReadsTheRowsTheCaseInserted) {
  const DbCase& c = GetParam();
  doubles::InstalledDoubles d;
  QStringList messages;
  auto owned = std::make_unique<suite::data_session::DataSession>(
      [&](const QString&, const QString& text) { messages << text; });
  suite::data_session::DataSession* session = owned.get();
  components::Shared<components::DataSession>::Install(std::move(owned));
  session->SetDbName(u"STOCK_TEST"_s);
  session->Connect(0, dbtest::kLoginSeconds);
  ASSERT_TRUE(session->IsConnected())
      << "the demo fixture registers STOCK_TEST in ODBCINI: " << messages.join(u'\n').toStdString();

  const Fixture f{UniqueKey(), &session->odbcConnection()};
  c.arrange(f);
  d.tools->promptAnswers = c.answers;

  EXPECT_EQ(c.call(f), c.expected(f));

  std::vector<std::pair<int, QString>> prompted;
  for (const auto& p : d.tools->prompts) prompted.emplace_back(p.number, p.context);
  EXPECT_EQ(prompted, c.prompts);
}

QString Cfg(const QString& key) {
  return ModGlobal::Cfg(key);
}

const auto kNothing = [](const Fixture&) {};

const DbCase kCases[] = {
    {"CfgKeyStoredWithBlanksIsFound",
     [](const Fixture& f) { f.insertConfig(u"  "_s + f.key + u"  "_s, u"v"_s); },
     [](const Fixture& f) { return Cfg(f.key); }, [](const Fixture&) { return u"v"_s; }},
    {"CfgKeyPassedWithBlanksIsNotTrimmed", [](const Fixture& f) { f.insertConfig(f.key, u"v"_s); },
     [](const Fixture& f) { return Cfg(u" "_s + f.key); }, [](const Fixture&) { return u" "_s; }},
    {"CfgMissingRowGivesOneBlank", kNothing, [](const Fixture& f) { return Cfg(f.key); },
     [](const Fixture&) { return u" "_s; }},
    {"CfgNullValueGivesEmptyText", [](const Fixture& f) { f.insertConfig(f.key, kNull); },
     [](const Fixture& f) { return Cfg(f.key); }, [](const Fixture&) { return QString(); }},
    {"CfgTrailingBlanksKept", [](const Fixture& f) { f.insertConfig(f.key, u"Dalvemo S.A.  "_s); },
     [](const Fixture& f) { return Cfg(f.key); }, [](const Fixture&) { return u"Dalvemo S.A.  "_s; }},
    // Without ORDER BY the first row is the database's choice; SQLite returns the older row first.
    {"CfgTwoRowsGiveTheFirst",
     [](const Fixture& f) {
       f.insertConfig(f.key, u"primero"_s);
       f.insertConfig(f.key, u"segundo"_s);
     },
     [](const Fixture& f) { return Cfg(f.key); }, [](const Fixture&) { return u"primero"_s; }},
    {"ReportFileOfTheName", [](const Fixture& f) { f.insertReport(f.key, u"MA_Inv1.rpt"_s); },
     [](const Fixture& f) { return ModGlobal::NombreReporte(f.key, QString()); },
     [](const Fixture&) { return u"MA_Inv1.rpt"_s; }},
    {"ReportNameTrimmedForTheQuery", [](const Fixture& f) { f.insertReport(f.key, u"MA_Inv1.rpt"_s); },
     [](const Fixture& f) { return ModGlobal::NombreReporte(u" "_s + f.key + u" "_s, u"  "_s); },
     [](const Fixture&) { return u"MA_Inv1.rpt"_s; }},
    {"ReportMissingGivesTheName", kNothing,
     [](const Fixture& f) { return ModGlobal::NombreReporte(f.key, {}); },
     [](const Fixture& f) { return f.key; }},
    {"ReportWithSuffixLooksUpSuffixBarName",
     [](const Fixture& f) {
       f.insertReport(f.key, u"plain.rpt"_s);
       f.insertReport(u"X|"_s + f.key, u"suffixed.rpt"_s);
     },
     [](const Fixture& f) { return ModGlobal::NombreReporte(f.key, u"X"_s); },
     [](const Fixture&) { return u"suffixed.rpt"_s; }},
    {"ReportWithSuffixMissingGivesTheNameNotItsFile",
     [](const Fixture& f) { f.insertReport(f.key, u"plain.rpt"_s); },
     [](const Fixture& f) { return ModGlobal::NombreReporte(f.key, u"X"_s); },
     [](const Fixture& f) { return f.key; }},
    {"ReportNullFilePromptsAndIgnoreGivesEmptyText",
     [](const Fixture& f) { f.insertReport(f.key, kNull); },
     [](const Fixture& f) { return ModGlobal::NombreReporte(f.key, {}); },
     [](const Fixture&) { return QString(); },
     {prompt::kIgnore},
     {{runtime::errors::kInvalidUseOfNull, u"NombreReporte$"_s}}},
    // The name goes into the SQL unescaped: an apostrophe breaks the statement, and the driver's error is
    // prompted like any other database error.
    {"ReportDatabaseErrorRetriedThenAborted",
     kNothing,
     [](const Fixture& f) { return ModGlobal::NombreReporte(f.key + u"'"_s, {}); },
     [](const Fixture&) { return QString(); },
     {prompt::kRetry, prompt::kAbort},
     {{runtime::errors::kProviderError, u"NombreReporte$"_s},
      {runtime::errors::kProviderError, u"NombreReporte$"_s}}},
};

INSTANTIATE_TEST_SUITE_P(Session, ReadsDatabaseTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.tag); });

}  // namespace
