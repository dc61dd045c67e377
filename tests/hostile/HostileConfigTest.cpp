// Hostile configuration values (the company name, the VAT, the name of the article code) read by the real
// window from the configuration table: the frame's title and the report's header show them as stored, and a
// value the report cannot use is a clear error with a number, never a report of something else.
//
// Other tests read these keys from the shared writable copies, so the values are changed where no one else
// can see them: on SQLite in a fresh copy of the demo database of this process's own, a data source
// registered in a system odbc.ini of its own (ODBCSYSINI, set before the first ODBC call); on PostgreSQL
// inside a transaction on the window's own session, rolled back when the case ends (or when the connection
// drops).

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QRadioButton>
#include <QTemporaryDir>

#include "HostileFixture.h"
#include "runner/RunnerTestSupport.h"

namespace {

using namespace Qt::StringLiterals;

// The private SQLite data source, registered at static initialisation: the driver manager reads where the
// system odbc.ini is once, at its first call.
class PrivateDataSource {
 public:
  PrivateDataSource() {
    if (!dir_.isValid()) return;
    QFile ini(dir_.filePath(u"odbc.ini"_s));
    if (!ini.open(QIODevice::WriteOnly)) return;
    ini.write("[" + kName.toUtf8() + "]\nDriver = " DALVEMO_SQLITE_ODBC_DRIVER "\nDatabase = " +
              QFile::encodeName(database()) + "\nStepAPI = 1\nNoCreat = 1\nTimeout = 20000\n");
    ini.close();
    qputenv("ODBCSYSINI", QFile::encodeName(dir_.path()));
  }
  QString database() const { return dir_.filePath(u"hostile.db"_s); }
  // A fresh copy of the demo data as the generator made it.
  bool refresh() const {
    const QString demo = qEnvironmentVariable("DALVEMO_TESTDATA") + u"/stock.db"_s;
    QFile::remove(database());
    return QFile::copy(demo, database());
  }
  static inline const QString kName = u"STOCK_HOSTILE_CONFIG"_s;

 private:
  QTemporaryDir dir_;
};
const PrivateDataSource kPrivate;

struct ConfigCase {
  const char* name;
  QString company, vat, articles;
  QString title;  // the article-code frame's title: the name trimmed, in proper case
  int error = 0;  // the runner's error number when the report cannot use a value
};
void PrintTo(const ConfigCase& c, std::ostream* os) {
  *os << c.name;
}

// Exactly as long as the column (VARCHAR(255)) takes.
QString fill(const QString& unit) {
  return unit.repeated(255 / unit.size() + 1).left(255);
}

const ConfigCase kConfig[] = {
    {"ApostrophesInsideTheValues", u"D'Alessandro y O'Brien S.R.L."_s, u"21"_s, u"art'ículos d'oro"_s,
     u"Art'ículos D'oro"_s},
    {"BracesSemicolonsAndComments", u"{V_MA_ARTICULOS.IdArticulo}; DROP TABLE TA_RUBROS; -- /* */"_s,
     u"10,5"_s, u"{código}; -- /* */"_s, u"{código}; -- /* */"_s},
    // The report's PDF is read back as text, so the company name holds only characters that the machine's
    // fonts draw (no emoji font is installed here); the frame's title is the window's own text and takes any.
    {"NonAsciiAndAnEmoji", u"Pinturería «Ñandú» – café ☕"_s, u"21"_s, u"ÑANDÚ 📦 artículos"_s,
     u"Ñandú 📦 Artículos"_s},
    {"AsLongAsTheColumnTakes", fill(u"Distribuidora «Ñandú» O'Brien; "_s), u"21"_s,
     fill(u"artículo ñandú; --{x} "_s), fill(u"Artículo Ñandú; --{x} "_s).trimmed()},
    {"VatThatIsNoNumber", u"O'Brien"_s, u"21'; DELETE FROM MA_ARTICULOS; --"_s, u"Código"_s, u"Código"_s,
     suite::report_runner::ReportRunner::kFormulaValue},
    {"VatInApostrophesOfItsOwn", u"O'Brien"_s, u"'21'"_s, u"Código"_s, u"Código"_s,
     suite::report_runner::ReportRunner::kFormulaValue},
};

struct Source {
  std::string label;
  QString dataSource;
};
void PrintTo(const Source& s, std::ostream* os) {
  *os << s.label;
}
const Source kSources[] = {{"SQLite", PrivateDataSource::kName}, {"PostgreSQL", u"STOCK_PG_TEST"_s}};

class HostileConfig : public ::testing::TestWithParam<std::tuple<Source, ConfigCase>> {
 protected:
  void SetUp() override {
    const Source& source = std::get<0>(GetParam());
    DBTEST_SKIP_UNLESS_REGISTERED(source.dataSource);
    if (source.dataSource == PrivateDataSource::kName) {
      ASSERT_TRUE(kPrivate.refresh()) << "no copy of the demo database in DALVEMO_TESTDATA";
    }
    companyBefore = companyOutside();
    ASSERT_NO_FATAL_FAILURE(real.connect(source.dataSource));
    handle = real.session->odbcConnection().handle();
    ASSERT_TRUE(SQL_SUCCEEDED(SQLSetConnectAttr(
        handle, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER)));
    // The cases write the same rows of the shared copy, each in a transaction of its own, so one waits for
    // another's: the session's own lock wait, short for the window's reads, is lifted for these writes.
    if (real.session->odbcConnection().dbmsName() == u"PostgreSQL"_s) {
      real.session->odbcConnection().execute(u"SET lock_timeout = 0"_s);
    }
    const ConfigCase& c = std::get<1>(GetParam());
    for (const auto& [key, value] :
         {std::pair{u"NOMBRE"_s, c.company}, {u"PIVA"_s, c.vat}, {u"NombreArticulos"_s, c.articles}}) {
      EXPECT_NE(real.session->odbcConnection().execute(
                    u"UPDATE TA_CONFIGURACION SET Valor = ? WHERE CLAVE = ?"_s, {value, key}),
                0)
          << key.toStdString() << " is not in the demo configuration";
    }
  }
  void TearDown() override {
    if (handle == SQL_NULL_HDBC) return;
    EXPECT_TRUE(SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, handle, SQL_ROLLBACK)));
    SQLSetConnectAttr(handle, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                      SQL_IS_UINTEGER);
    EXPECT_EQ(companyOutside(), companyBefore) << "the values were not rolled back";
  }
  // The company name as a connection other than the window's reads it.
  QString companyOutside() const {
    const auto rows = runner_test::query(std::get<0>(GetParam()).dataSource,
                                         u"SELECT Valor FROM TA_CONFIGURACION WHERE CLAVE = 'NOMBRE'"_s);
    return rows.empty() ? QString() : rows[0].value(0).toString();
  }
  void click(QAbstractButton& b) { QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(6, b.height() / 2)); }

  hostile::RealWindow real;
  SQLHDBC handle = SQL_NULL_HDBC;
  QString companyBefore;
};

// The valued report with VAT, from the printer button, over one article.
TEST_P(HostileConfig, TheTitleAndTheReportsHeaderShowTheValuesOrTheReportFailsWithANumber) {
  const ConfigCase& c = std::get<1>(GetParam());
  ASSERT_NO_FATAL_FAILURE(real.open());
  EXPECT_EQ(real.window->frmCodigo->title(), c.title);
  EXPECT_EQ(companyOutside(), companyBefore) << "the changed values are seen outside the window's session";

  hostile::type(real.window->txtFields(0), u"BEB0000001"_s);
  hostile::type(real.window->txtFields(1), u"BEB0000001"_s);
  click(real.window->OptTipoReporte(1));
  click(*real.window->ChkIVA);
  real.press("IMPRESORA");

  const auto& messages = real.doubles.platform->messages;
  if (c.error != 0) {
    ASSERT_EQ(messages.size(), 1u) << "the report was made";
    EXPECT_EQ(messages[0].first, c.error);
    EXPECT_TRUE(messages[0].second.contains(u"IVA"_s)) << dbtest::redacted(messages[0].second);
    EXPECT_EQ(real.doubles.platform->endedWith, 1);
    EXPECT_FALSE(QFile::exists(real.pdf)) << "a report was written";
    return;
  }
  ASSERT_TRUE(messages.empty()) << real.shownErrors();
  const QString text = runner_test::pdfText(real.pdf);
  // A name wider than the header's place is cut there with an ellipsis; what is shown is the name's own text.
  const QString company = c.company.size() > 60 ? c.company.left(40) : c.company;
  EXPECT_TRUE(text.contains(company)) << text.toStdString();
  EXPECT_TRUE(text.contains(u"IVA incluido ("_s + c.vat + u" %)"_s)) << text.toStdString();
  EXPECT_TRUE(text.contains(u": 1 artículo"_s)) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(, HostileConfig,
                         ::testing::Combine(::testing::ValuesIn(kSources), ::testing::ValuesIn(kConfig)),
                         [](const auto& info) {
                           return std::get<0>(info.param).label + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
