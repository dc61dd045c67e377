// The report request as the runner receives it, from a user's settings on the real window, and the toolbar's
// commands. Every request is pressed through the toolbar, so the handler, the failure guard and the builder
// are tested together; what the runner records is compared to the character.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>
#include <array>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "report_window/Dalvemo.h"
#include "runtime/CheckValue.h"
#include "session/ModGlobal.h"
#include "suite/toolbar/ReportToolbar.h"
#include "suite/utility/FieldTools.h"
#include "support/Doubles.h"
#include "support/Eventually.h"

// It stands outside the unnamed namespace because GoogleTest finds PrintTo by argument-dependent
// lookup, which searches the namespace of QString, the global one. With it, a failed comparison
// shows the text in quotes, so leading and trailing blanks can be seen.
void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace {

using doubles::RecordingReportRunner;

// STOCK, ana and the password must stay the same as in the command line that SetUp gives the
// platform, since the requests are expected to carry the session's own connection. The server name
// on that command line has no place in this string.
const QString kConnection = QStringLiteral("DSN=STOCK; UID=ana; PWD=s3cr3t");
// The blanks at both ends and the missing one after the equals sign belong to the expected text.
// Joined after a condition with " AND ", it therefore leaves two blanks before the brace.
const QString kNotSuspended = QStringLiteral(" {V_MA_ARTICULOS.SUSPENDIDO} =0 ");
// Both query prefixes end with the opening apostrophe, so that RowsFor can take the key as
// whatever lies between the prefix and the closing apostrophe.
const QString kCfgQuery = QStringLiteral("SELECT * FROM TA_CONFIGURACION WHERE LTRIM(RTRIM(CLAVE)) = '");
const QString kReportQuery = QStringLiteral("SELECT * FROM TA_REPORTES WHERE NOMBRE = '");

// Criterion n of a request carries entry n - 1. The letter case is part of the comparison and is
// not that of the sort fields: the criterion says Descripcion and IdArticulo where the sort says
// descripcion and idArticulo.
const std::array<QString, 5> kFields{
    QStringLiteral("{V_MA_ARTICULOS.IdArticulo}"), QStringLiteral("{V_MA_ARTICULOS.idrubro}"),
    QStringLiteral("{V_MA_ARTICULOS.cuentaproveedor}"), QStringLiteral("{V_MA_ARTICULOS.idTipo}"),
    QStringLiteral("{V_MA_ARTICULOS.Descripcion}")};

// The real field tools, with their data-field lookups written to the shared log so that the order of the
// request's calls shows across components.
class RecordingFieldTools final : public components::FieldTools, public doubles::Recording {
 public:
  // The component name becomes the start of the log lines, and RequestCalls picks the lookups out
  // of the log by the prefix "FieldTools.".
  explicit RecordingFieldTools(doubles::CallLog& log) : Recording(log, QStringLiteral("FieldTools")) {}

  // The call is logged before the real lookup runs, so a lookup that throws still leaves its line.
  // The array is named by the object name of its first member, or by nothing when the array is
  // empty, which gives lines such as "FieldTools.IndexOfField(codigo_desde, txtFields)".
  int32_t IndexOfField(const QString& fieldName, const runtime::ControlArrayBase& controls,
                       const QVariant& optional) override {
    const QString array = controls.Count() ? controls.Member(controls.LBound())->objectName() : QString();
    record(QStringLiteral("IndexOfField"),
           fieldName + QStringLiteral(", ") + array +
               (optional.isValid() ? QStringLiteral(", optional") : QString()));
    return real_.IndexOfField(fieldName, controls, optional);
  }
  // The two key handlers are passed on without a log line; keys typed into the boxes are still
  // filtered by the real code, and the log keeps to the lookups.
  void TranslateKeyDown(int16_t& keyCode) override { real_.TranslateKeyDown(keyCode); }
  void FilterKeyPress(QLineEdit& textBox, int16_t& keyAscii) override {
    real_.FilterKeyPress(textBox, keyAscii);
  }

 private:
  suite::utility::FieldTools real_;
};

// How the user leaves a check box before the request. Greying is not a user's click: the suite's own code
// sets it (restored window settings), so the test sets it the same way.
enum class Mark { Untouched, Ticked, Greyed };

// What the user does on the window before pressing the screen button.
struct Settings {
  // The boxes go in pairs: an even index 2k is the From of criterion k + 1, and the odd index
  // after it is the To. Index 3, for example, is the upper bound of criterion 2. Designated
  // initializers must name these members in the order declared here.
  std::vector<std::pair<int, QString>> typed{};  // txtFields index, the keys typed into it
  QString runnerSelection{};                     // what the runner's BuildSelection writes
  int sortOption = -1;                           // optOrden clicked; -1 leaves the one selected at opening
  Mark descending = Mark::Untouched;
  std::vector<int> filtersClicked{};  // ChkFiltro indexes, in the order they are clicked
  // These are greyed after the clicks of filtersClicked, so an index in both lists ends up greyed.
  std::vector<int> filtersGreyed{};
  int reportType = 0;   // OptTipoReporte clicked last
  int priceClass = -1;  // OptClPrecio clicked; -1 leaves the one selected at opening
  Mark vat = Mark::Untouched;
  Mark byCategory = Mark::Untouched;
  Mark byType = Mark::Untouched;
  // The stored company name; an invalid value means the configuration has no NOMBRE row.
  QVariant company = QStringLiteral("Ferretería Sur");
};

// The request as it must reach the runner; the defaults are those of the window as it opens.
struct Expected {
  // An entry left out is a null QString, which compares equal to an empty one, so a row need not
  // say which of the two the request holds.
  std::array<std::pair<QString, QString>, 5> bounds{};  // From and To of criteria 1 to 5
  QString sortField = QStringLiteral("+{V_MA_ARTICULOS.idArticulo}");
  QString selection = kNotSuspended;
  QString company = QStringLiteral("NombreEmpresa = 'Ferretería Sur'");
  QString sortCaption = QStringLiteral("ORDENADO = 'Ordenado por: &Código'");
  // It is empty for the control sheet, yet it still takes the third place in the formula list; the
  // formulas after it do not move up.
  QString price{};
  QString byCategory = QStringLiteral("FiltraRubro='0'");
  QString byType = QStringLiteral("FiltraTipo='0'");
  QString extra{};
  QString reportFile = QStringLiteral("inventario_control.rpt");
  // This is about the database read and not about the formula: the control sheet can read the VAT
  // value and still send an empty extra formula.
  bool vatValueRead = false;
};

// A check box or radio button reacts to a click only on its indicator and label, and its widget
// may be wider than both. Aiming at the indicator, where the current style places it, makes the
// click count whatever the width of the widget.
QPoint IndicatorCentre(QAbstractButton& button) {
  QStyleOptionButton option;
  // The style needs the button's rectangle and state to compute the indicator's place, and
  // initFrom copies them from the button.
  option.initFrom(&button);
  const auto element =
      qobject_cast<QCheckBox*>(&button) ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator;
  return button.style()->subElementRect(element, &option, &button).center();
}

void Click(QAbstractButton& button) {
  QTest::mouseClick(&button, Qt::LeftButton, {}, IndicatorCentre(button));
}

// Ticked is a click, so it toggles: a box that is already ticked becomes unticked, which the test
// of two requests in a row uses to undo its first settings. Greyed sets the value 2 whatever the
// state was, and Untouched leaves the box alone.
void MarkBox(QCheckBox& box, Mark mark) {
  if (mark == Mark::Ticked) Click(box);
  if (mark == Mark::Greyed) runtime::SetCheckValue(box, 2);
}

// The criteria are keyed from 1 to 5 while the expected arrays start at 0, hence the index - 1. A
// failed ASSERT leaves only this helper, so the caller goes on with its own comparisons.
void ExpectCriteria(const components::RangeCriteria& criteria, const Expected& want) {
  ASSERT_EQ(criteria.size(), 5u);
  for (int index = 1; index <= 5; ++index) {
    SCOPED_TRACE(testing::Message() << "criterion " << index);
    // The key is checked first because at() would throw on a missing one and end the whole test
    // instead of reporting which criterion is absent.
    ASSERT_EQ(criteria.count(index), 1u);
    const components::RangeCriterion& criterion = criteria.at(index);
    EXPECT_EQ(criterion.From, want.bounds[index - 1].first);
    EXPECT_EQ(criterion.To, want.bounds[index - 1].second);
    EXPECT_EQ(criterion.Field, kFields[index - 1]);
    // These two values are the same for all five criteria, including those whose bounds are empty.
    EXPECT_EQ(criterion.DataType, 129);
    EXPECT_EQ(criterion.Reserved, 0);
  }
}

void ExpectRequest(const RecordingReportRunner::Request& got, const Expected& want) {
  ExpectCriteria(got.criteria, want);
  EXPECT_EQ(got.reportFile, want.reportFile);
  EXPECT_EQ(got.sortFields, QStringList{want.sortField});
  EXPECT_EQ(got.selection, want.selection);
  // The connection string holds the password: compared without printing it.
  EXPECT_TRUE(got.connection == kConnection) << "the connection string is not the session's";
  // The five formulas are compared by position. An unused one must be present as an empty string:
  // a valued request has an empty fourth and fifth entry, a control sheet an empty third.
  EXPECT_EQ(got.formulas,
            (QStringList{want.company, want.sortCaption, want.price, want.byCategory, want.byType}));
  // The extra formulas come as a list of one entry, empty when no VAT applies, while the count
  // handed over with them is 5 in either case.
  EXPECT_EQ(got.extraFormulas, QStringList{want.extra});
  EXPECT_EQ(got.extraCount, 5);
}

// The doubles are installed before the window is built and outlive it. Their answers come from
// config_, reportFiles_ and runnerSelection_ at the moment of the call, so a test may change these
// while the window is open and the next request sees the change.
class RequestWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    components::Shared<components::FieldTools>::Install(std::make_unique<RecordingFieldTools>(doubles_.log));
    doubles_.platform->commandLine =
        QStringLiteral("@Server=SRV1;@DbName=STOCK;@Usuario=ana;@Password=s3cr3t;");
    // The function is kept and called later, and it reads the maps through this; rows changed by
    // Apply or by a test body after the window has opened are therefore the ones answered.
    doubles_.session->rowsFor = [this](const QString& select) { return RowsFor(select); };
    doubles_.runner->selectionFor = [this](const components::RangeCriteria&) { return runnerSelection_; };
    // The flag must be set by the time SetUp runs. A derived fixture does it in its constructor,
    // which GoogleTest runs first; setting it in a test body would be too late, as the window
    // already has its toolbar.
    if (realToolbar_) {
      components::TBarRep::SetFactory(
          [](QWidget* parent) { return new suite::toolbar::ReportToolbar(parent); });
    }

    window_ = std::make_unique<Dalvemo>();
    window_->show();
    ASSERT_TRUE(support::waitForExposed(window_.get()));
    // The cast gives null when the window holds the suite's own toolbar, and the next check makes
    // sure that this agrees with the flag. Press goes through this pointer, so tests with the real
    // toolbar click its buttons instead.
    toolbar_ = qobject_cast<doubles::FakeToolbar*>(window_->TBarRep1);
    ASSERT_EQ(toolbar_ == nullptr, realToolbar_);
    // Opening the window makes calls and reads of its own. Both records are emptied so that the
    // tests see only what follows; the SELECTs are kept apart from the log and need their own
    // clearing.
    doubles_.log.clear();
    doubles_.session->selects.clear();
  }

  // The window goes first, while the shared field tools it was built with are still installed; the
  // next test then installs its own.
  void TearDown() override {
    window_.reset();
    components::Shared<components::FieldTools>::Reset();
  }

  // The configuration and report catalogue rows, answered as the database would.
  doubles::Rows RowsFor(const QString& select) const {
    // Gives the text between the prefix and the closing apostrophe, or nothing when the query is
    // of another form. For the configuration query ending in CLAVE)) = 'PIVA' the result is PIVA.
    auto quoted = [&](const QString& prefix) -> std::optional<QString> {
      if (!select.startsWith(prefix) || !select.endsWith(QLatin1Char('\''))) return std::nullopt;
      return select.mid(prefix.size(), select.size() - prefix.size() - 1);
    };
    if (auto key = quoted(kCfgQuery)) {
      // An absent key and a key with an invalid value both give no row. This is how a case with an
      // invalid company gets a configuration without NOMBRE, although the map still has the entry.
      auto it = config_.find(*key);
      if (it == config_.end() || !it->second.isValid()) return {};
      return {{{QStringLiteral("CLAVE"), *key}, {QStringLiteral("Valor"), it->second}}};
    }
    if (auto name = quoted(kReportQuery)) {
      auto it = reportFiles_.find(*name);
      if (it == reportFiles_.end()) return {};
      return {{{QStringLiteral("NOMBRE"), *name}, {QStringLiteral("Archivo"), it->second}}};
    }
    // A SELECT that is neither of the two known forms gets an empty result and not an error, so
    // other reads by the window go on as if their tables had no rows.
    return {};
  }

  // The members of a control array share one object name, so the index is read from their "Index"
  // property. A missing member throws, which GoogleTest reports as a failure naming the control,
  // instead of handing back a null to be dereferenced.
  template <class Control>
  Control& Member(const char* name, int index) {
    for (Control* control : window_->findChildren<Control*>(QString::fromLatin1(name))) {
      if (control->property("Index").toInt() == index) return *control;
    }
    throw std::logic_error(std::string("no member ") + name + "(" + std::to_string(index) + ")");
  }
  template <class Control>
  Control& Single(const char* name) {
    auto* control = window_->findChild<Control*>(QString::fromLatin1(name));
    if (control == nullptr) throw std::logic_error(std::string("no control ") + name);
    return *control;
  }

  QLineEdit& Field(int index) { return Member<QLineEdit>("txtFields", index); }

  // The company and the runner's selection are set on every call, so a second Apply that leaves
  // them out puts the defaults back. What was typed, ticked or chosen on the window stays from the
  // first call, and a second Ticked on the same box clears it.
  void Apply(const Settings& settings) {
    config_[QStringLiteral("NOMBRE")] = settings.company;
    runnerSelection_ = settings.runnerSelection;
    // The keys are added to what the box already holds; a test that applies settings twice has to
    // empty the boxes itself in between.
    for (const auto& [index, keys] : settings.typed) QTest::keyClicks(&Field(index), keys);
    if (settings.sortOption >= 0) Click(Member<QRadioButton>("optOrden", settings.sortOption));
    MarkBox(Single<QCheckBox>("chkorden"), settings.descending);
    for (int index : settings.filtersClicked) Click(Member<QCheckBox>("ChkFiltro", index));
    for (int index : settings.filtersGreyed) MarkBox(Member<QCheckBox>("ChkFiltro", index), Mark::Greyed);
    // The price classes and VAT are in view only while the valued report is chosen, so the user chooses it
    // first, then the report type the row asks for.
    if (settings.priceClass >= 0 || settings.vat != Mark::Untouched) {
      Click(Member<QRadioButton>("OptTipoReporte", 1));
    }
    if (settings.priceClass >= 0) Click(Member<QRadioButton>("OptClPrecio", settings.priceClass));
    MarkBox(Single<QCheckBox>("ChkIVA"), settings.vat);
    MarkBox(Single<QCheckBox>("ChkFiltroRubro"), settings.byCategory);
    MarkBox(Single<QCheckBox>("ChkFiltroTipo"), settings.byType);
    // It is clicked even for type 0. A control sheet case with VAT or a price class has just been
    // through the valued report to reach those controls, and this brings it back:
    // VatTickedIsDropped clicks type 1, then the VAT box, then type 0.
    Click(Member<QRadioButton>("OptTipoReporte", settings.reportType));
  }

  void Press(const QString& key) { toolbar_->press(key); }

  // The list is searched for this exact SELECT as a whole entry, so a read of another key does not
  // count.
  bool VatValueRead() const {
    return doubles_.session->selects.contains(kCfgQuery + QStringLiteral("PIVA'"));
  }

  // The request's calls: the runner's and the field tools', and the database reads by their SELECTs.
  QStringList RequestCalls() const {
    QStringList calls;
    for (const QString& line : doubles_.log) {
      if (line.startsWith(QStringLiteral("ReportRunner.")) ||
          line.startsWith(QStringLiteral("FieldTools."))) {
        calls << line;
      } else if (line.startsWith(QStringLiteral("DataSession.OpenRecordset("))) {
        // Only the part before the first comma and blank is kept, and the bracket is closed again.
        // The expected lines thus hold the SELECT alone, without the other arguments of
        // OpenRecordset.
        calls << line.section(QStringLiteral(", "), 0, 0) + QLatin1Char(')');
      }
    }
    return calls;
  }

  // The suite's own toolbar instead of the fake one, for tests that press its buttons.
  bool realToolbar_ = false;
  doubles::InstalledDoubles doubles_;
  // These are the answers behind the expected formulas: the value under PIVA is what appears in
  // "IVA = '21'", and NOMBRE is what the company formula carries until Apply replaces it.
  std::map<QString, QVariant> config_{{QStringLiteral("NOMBRE"), QStringLiteral("Ferretería Sur")},
                                      {QStringLiteral("PIVA"), QStringLiteral("21")},
                                      {QStringLiteral("NombreArticulos"), QStringLiteral("Artículos")}};
  std::map<QString, QString> reportFiles_{
      {QStringLiteral("MA_Inv1"), QStringLiteral("inventario_control.rpt")},
      {QStringLiteral("MA_Inv2"), QStringLiteral("inventario_valorizado.rpt")}};
  QString runnerSelection_;
  std::unique_ptr<Dalvemo> window_;
  doubles::FakeToolbar* toolbar_ = nullptr;
};

// ---- What one request carries, by what the user set
// --------------------------------------------------------

struct RequestCase {
  // It becomes the last part of the test's name, for which GoogleTest accepts no blanks or
  // punctuation and no duplicates within one suite.
  const char* name;
  Settings set;
  Expected want;
};

void PrintTo(const RequestCase& c, std::ostream* os) {
  *os << c.name;
}

class Request : public RequestWindow, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(Request, ReachesTheRunnerAsBuilt) {
  Apply(GetParam().set);
  Press(QStringLiteral("PANTALLA"));

  // The count is asserted because the next line takes the first element; without a request the
  // test must stop here.
  ASSERT_EQ(doubles_.runner->requests.size(), 1u);
  const auto& got = doubles_.runner->requests[0];
  ExpectRequest(got, GetParam().want);
  EXPECT_EQ(got.destination, RecordingReportRunner::kScreen);
  EXPECT_EQ(doubles_.runner->postPrints, std::vector<int32_t>{20});
  EXPECT_EQ(doubles_.runner->flagA, -1);
  EXPECT_EQ(doubles_.runner->flagB, -1);
  EXPECT_EQ(VatValueRead(), GetParam().want.vatValueRead);
  // The window keeps the request's criteria afterwards.
  ExpectCriteria(window_->Criteria, GetParam().want);
}

std::string CaseName(const testing::TestParamInfo<RequestCase>& info) {
  return info.param.name;
}

using BoundList = std::array<std::pair<QString, QString>, 5>;
// Reads the literal as UTF-8, which the accented names and captions need to compare equal. It is
// also short enough to keep the case tables readable.
QString S(const char* text) {
  return QString::fromUtf8(text);
}

// The runner's text comes first, then the joiner, then the window's own condition. For the second
// case this gives "{V_MA_ARTICULOS.IdArticulo} >= 'A' AND  {V_MA_ARTICULOS.SUSPENDIDO} =0 ", with
// two blanks after AND, since the condition begins with one.
INSTANTIATE_TEST_SUITE_P(
    Opening, Request,
    testing::Values(RequestCase{"NothingChanged", {}, {}},
                    RequestCase{"RunnerSelectionJoinedByAnd",
                                {.runnerSelection = S("{V_MA_ARTICULOS.IdArticulo} >= 'A'")},
                                {.selection = S("{V_MA_ARTICULOS.IdArticulo} >= 'A' AND ") + kNotSuspended}},
                    // Only the joiner's test trims: blanks from the runner stay, and take no joiner.
                    RequestCase{"RunnerSelectionOfBlanksKeptWithoutJoiner",
                                {.runnerSelection = S("  ")},
                                {.selection = S("  ") + kNotSuspended}}),
    CaseName);

// Outer blanks are trimmed and inner ones kept: "  A 100 " becomes "A 100". In the last case boxes
// 2 and 3 hold ZZ and AA, which arrive as the From and To of criterion 2; the bounds are neither
// swapped nor refused.
INSTANTIATE_TEST_SUITE_P(
    Bounds, Request,
    testing::Values(
        RequestCase{"SpacesAroundRemovedInnerKept",
                    {.typed = {{0, S("  A 100 ")}, {1, S(" Z900   ")}}},
                    {.bounds = BoundList{{{S("A 100"), S("Z900")}}}}},
        RequestCase{"SpacesOnlyBecomeEmpty", {.typed = {{0, S("   ")}, {9, S(" ")}}}, {}},
        // Two of the names asked for differ in case from the boxes' bound fields (codigo_Hasta, TIPO_Hasta).
        RequestCase{"EachBoxReachesItsOwnBound",
                    {.typed = {{0, S("A1")},
                               {1, S("A9")},
                               {2, S("R1")},
                               {3, S("R9")},
                               {4, S("P1")},
                               {5, S("P9")},
                               {6, S("T1")},
                               {7, S("T9")},
                               {8, S("Tornillo")},
                               {9, S("Tuerca")}}},
                    {.bounds = BoundList{{{S("A1"), S("A9")},
                                          {S("R1"), S("R9")},
                                          {S("P1"), S("P9")},
                                          {S("T1"), S("T9")},
                                          {S("Tornillo"), S("Tuerca")}}}}},
        RequestCase{"LowerAboveUpperHandedOverAsTyped",
                    {.typed = {{2, S("ZZ")}, {3, S("AA")}}},
                    {.bounds = BoundList{{{}, {S("ZZ"), S("AA")}}}}}),
    CaseName);

// The direction is the sign in front of the field, and the caption is that of the chosen option
// with its ampersand still in it. A greyed descending box sorts ascending, whereas a greyed
// filter, grouping or VAT box counts as ticked.
INSTANTIATE_TEST_SUITE_P(
    Sort, Request,
    testing::Values(RequestCase{"CategoryAscending",
                                {.sortOption = 1},
                                {.sortField = S("+{V_MA_ARTICULOS.idrubro}"),
                                 .sortCaption = S("ORDENADO = 'Ordenado por: &Rubro'")}},
                    RequestCase{"SupplierAscending",
                                {.sortOption = 2},
                                {.sortField = S("+{V_MA_ARTICULOS.cuentaproveedor}"),
                                 .sortCaption = S("ORDENADO = 'Ordenado por: Pro&veedor'")}},
                    RequestCase{"DescriptionDescending",
                                {.sortOption = 3, .descending = Mark::Ticked},
                                {.sortField = S("-{V_MA_ARTICULOS.descripcion}"),
                                 .sortCaption = S("ORDENADO = 'Ordenado por: &Descripción'")}},
                    RequestCase{"CodeDescendingTicked",
                                {.descending = Mark::Ticked},
                                {.sortField = S("-{V_MA_ARTICULOS.idArticulo}")}},
                    RequestCase{"DescendingGreyedSortsAscending", {.descending = Mark::Greyed}, {}}),
    CaseName);

// The spacing of these conditions differs, with a blank before the equals sign here and none in
// the other three. The selection is compared character by character, so they must not be made
// alike.
const QString kSerie = S("({V_MA_ARTICULOS.USASERIE} = 1)");
const QString kLote = S("({V_MA_ARTICULOS.USALOTE}= 1)");
const QString kExento = S("({V_MA_ARTICULOS.EXENTO}= 1)");
const QString kSuspendido = S("({V_MA_ARTICULOS.SUSPENDIDO}= 1)");
const QString kAnd = S(" AND ");
const QString kOr = S(" OR ");

// One condition stands bare; two or more are joined by OR inside "( " and " )". Clicking 2 then 1
// still gives kLote before kExento, and clicking 1, 2, 1 leaves only 2. Filter 3 asks for
// suspended articles, so the not-suspended condition is left out whenever it is on, as it would
// contradict it.
INSTANTIATE_TEST_SUITE_P(
    Filters, Request,
    testing::Values(
        RequestCase{"OneUnwrapped", {.filtersClicked = {2}}, {.selection = kExento + kAnd + kNotSuspended}},
        RequestCase{"TwoInIndexOrderWhateverTheClickOrder",
                    {.filtersClicked = {2, 1}},
                    {.selection = S("( ") + kLote + kOr + kExento + S(" )") + kAnd + kNotSuspended}},
        RequestCase{"SerieKeepsItsSpacing",
                    {.filtersClicked = {1, 0}},
                    {.selection = S("( ") + kSerie + kOr + kLote + S(" )") + kAnd + kNotSuspended}},
        RequestCase{
            "AllFourReplaceTheNotSuspendedCondition",
            {.filtersClicked = {3, 1, 0, 2}},
            {.selection = S("( ") + kSerie + kOr + kLote + kOr + kExento + kOr + kSuspendido + S(" )")}},
        RequestCase{
            "SuspendedAloneReplacesTheCondition", {.filtersClicked = {3}}, {.selection = kSuspendido}},
        RequestCase{"AfterTheRunnerSelection",
                    {.runnerSelection = S("{V_MA_ARTICULOS.idrubro} = 'R1'"), .filtersClicked = {0, 3}},
                    {.selection = S("{V_MA_ARTICULOS.idrubro} = 'R1'") + kAnd + S("( ") + kSerie + kOr +
                                  kSuspendido + S(" )")}},
        RequestCase{"GreyedCountsAsTicked",
                    {.filtersClicked = {0}, .filtersGreyed = {1}},
                    {.selection = S("( ") + kSerie + kOr + kLote + S(" )") + kAnd + kNotSuspended}},
        RequestCase{"GreyedSuspendedCountsAsTicked", {.filtersGreyed = {3}}, {.selection = kSuspendido}},
        RequestCase{"ClickedTwiceIsUnticked",
                    {.filtersClicked = {1, 2, 1}},
                    {.selection = kExento + kAnd + kNotSuspended}}),
    CaseName);

// It must match the file that reportFiles_ gives for MA_Inv2, because the valued requests get
// their report file from that row.
const QString kValuedFile = S("inventario_valorizado.rpt");

// A ticked or greyed grouping box is written as '-1' and an untouched one as '0'. In the last case
// price class 0 is really chosen on the window, and the price formula must still be empty once the
// control sheet is selected again.
INSTANTIATE_TEST_SUITE_P(
    ControlSheet, Request,
    testing::Values(
        RequestCase{"GroupedByCategory", {.byCategory = Mark::Ticked}, {.byCategory = S("FiltraRubro='-1'")}},
        RequestCase{"GroupedByType", {.byType = Mark::Ticked}, {.byType = S("FiltraTipo='-1'")}},
        RequestCase{"GroupedByBothGreyedCounts",
                    {.byCategory = Mark::Greyed, .byType = Mark::Ticked},
                    {.byCategory = S("FiltraRubro='-1'"), .byType = S("FiltraTipo='-1'")}},
        // The VAT value is still read, then dropped: the control sheet takes no extra formula.
        RequestCase{"VatTickedIsDropped", {.vat = Mark::Ticked}, {.vatValueRead = true}},
        RequestCase{"PriceClassIgnored", {.priceClass = 0}, {}}),
    CaseName);

// A valued request as it reaches the runner: its own report file, no grouping formulas, and the price and VAT
// formulas that the row names; a row says only what its choices change.
RequestCase Valued(const char* name, Settings set, const char* price, const char* vat = "IVA = ''") {
  // This overrides whatever report type the row's settings hold, so a row cannot turn into a
  // control sheet by mistake.
  set.reportType = 1;
  return RequestCase{name,
                     std::move(set),
                     {.price = S(price),
                      .byCategory = {},
                      .byType = {},
                      .extra = S(vat),
                      .reportFile = kValuedFile,
                      .vatValueRead = QString::fromUtf8(vat) != S("IVA = ''")}};
}

// Classes 1 to 5 give Precio1 to precio5, the last with a small p, and class 0 gives Costo. The
// first row chooses no class and gets Precio1, the one selected at opening. Ticked grouping boxes
// leave both grouping formulas empty here.
INSTANTIATE_TEST_SUITE_P(
    Valued, Request,
    testing::Values(Valued("ClassOneAsOpened", {}, "queprecio = 'Precio1'"),
                    Valued("Costo", {.priceClass = 0}, "queprecio = 'Costo'"),
                    Valued("ClassTwo", {.priceClass = 2}, "queprecio = 'Precio2'"),
                    Valued("ClassThree", {.priceClass = 3}, "queprecio = 'Precio3'"),
                    Valued("ClassFour", {.priceClass = 4}, "queprecio = 'Precio4'"),
                    Valued("ClassFiveLowerCaseTag", {.priceClass = 5}, "queprecio = 'precio5'"),
                    Valued("VatTicked", {.vat = Mark::Ticked}, "queprecio = 'Precio1'", "IVA = '21'"),
                    Valued("VatGreyedCounts", {.priceClass = 0, .vat = Mark::Greyed}, "queprecio = 'Costo'",
                           "IVA = '21'"),
                    Valued("GroupingIgnored", {.byCategory = Mark::Ticked, .byType = Mark::Ticked},
                           "queprecio = 'Precio1'")),
    CaseName);

// The company name goes in as the configuration holds it: the report runner reads the formula as it stands.
INSTANTIATE_TEST_SUITE_P(Company, Request,
                         testing::Values(RequestCase{"ApostropheUnchanged",
                                                     {.company = S("Ferretería O'Brien")},
                                                     {.company = S("NombreEmpresa = 'Ferretería O'Brien'")}},
                                         RequestCase{"BlanksKept",
                                                     {.company = S("  Sur  ")},
                                                     {.company = S("NombreEmpresa = '  Sur  '")}},
                                         // The configuration answers one blank for a key without a row.
                                         RequestCase{"NoRowGivesWhatTheConfigurationAnswers",
                                                     {.company = QVariant()},
                                                     {.company = S("NombreEmpresa = ' '")}}),
                         CaseName);

// ---- The order of the request's calls
// -----------------------------------------------------------------------

struct OrderCase {
  const char* name;
  Settings set;
  QString extraFormulas;  // as the runner's log writes ExtraFormulas
  // When set, one more configuration read, that of PIVA, is expected between the read of the
  // company name and the hand-over of the extra formulas.
  bool vat;
  // This is the key looked up in the report catalogue, while reportFile is what PrintReport must
  // then be given. They are equal only in the case without a catalogue row.
  QString reportName;
  QString reportFile;
  bool catalogued = true;  // the report name has a row in the report catalogue
};

void PrintTo(const OrderCase& c, std::ostream* os) {
  *os << c.name;
}

class CallOrder : public RequestWindow, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(CallOrder, FromTheDestinationToPostPrint) {
  const OrderCase& c = GetParam();
  // The row is removed after the window has opened, which is soon enough because the catalogue is
  // answered from the map when the request asks for it.
  if (!c.catalogued) reportFiles_.erase(c.reportName);
  Apply(c.set);
  // Typing and clicking can leave lines of their own, and the comparison is to start with the
  // press of the button.
  doubles_.log.clear();
  Press(QStringLiteral("PANTALLA"));

  QStringList want{S("ReportRunner.ScreenDestination()"), S("ReportRunner.Destination(0)")};
  // Two lookups for each criterion, From before To, all ten before the runner is asked for its
  // selection. The names are in the letter case in which the request asks for them, and changing
  // that case changes the log.
  for (const char* name :
       {"codigo_desde", "codigo_hasta", "rubros_desde", "rubros_Hasta", "prov_desde", "prov_Hasta",
        "TIPO_desde", "TIPO_hasta", "Descripcion_desde", "Descripcion_Hasta"}) {
    want << S("FieldTools.IndexOfField(") + S(name) + S(", txtFields)");
  }
  // BuildSelection comes after the bounds because it works from the criteria they fill. The flags
  // follow with B before A, and only then the company name is read.
  want << S("ReportRunner.BuildSelection()") << S("ReportRunner.FlagB(-1)") << S("ReportRunner.FlagA(-1)")
       << S("DataSession.OpenRecordset(") + kCfgQuery + S("NOMBRE')");
  if (c.vat) want << S("DataSession.OpenRecordset(") + kCfgQuery + S("PIVA')");
  // The report's file is looked up after the formulas are handed over and just before printing.
  // Without VAT the formula text is empty, so the expected line reads
  // "ReportRunner.ExtraFormulas(, 5)".
  want << S("ReportRunner.ExtraFormulas(") + c.extraFormulas + S(", 5)")
       << S("DataSession.OpenRecordset(") + kReportQuery + c.reportName + S("')")
       << S("ReportRunner.PrintReport(") + c.reportFile + S(")") << S("ReportRunner.PostPrint(20)");
  EXPECT_EQ(RequestCalls(), want);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, CallOrder,
    testing::Values(OrderCase{"ControlSheet", {}, {}, false, S("MA_Inv1"), S("inventario_control.rpt")},
                    OrderCase{"ValuedWithVat",
                              {.reportType = 1, .vat = Mark::Ticked},
                              S("IVA = '21'"),
                              true,
                              S("MA_Inv2"),
                              kValuedFile},
                    // A report name without a catalogue row is handed over as the file itself.
                    OrderCase{"ReportWithoutCatalogueRow", {}, {}, false, S("MA_Inv1"), S("MA_Inv1"), false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Requests in a row
// ----------------------------------------------------------------------------------------

TEST_F(RequestWindow, ASecondRequestCarriesNothingOfTheFirst) {
  // Nearly every setting is moved from its default, so that anything the second request carried
  // over would show as a difference from the window's defaults.
  Apply({.typed = {{0, S("A1")}, {3, S("R9")}, {8, S("Clavo")}},
         .runnerSelection = S("{V_MA_ARTICULOS.IdArticulo} >= 'A1'"),
         .sortOption = 2,
         .descending = Mark::Ticked,
         .filtersClicked = {1, 3},
         .reportType = 1,
         .priceClass = 4,
         .vat = Mark::Ticked,
         .company = S("Primera S.A.")});
  Press(QStringLiteral("PANTALLA"));

  // The user undoes everything, and the configuration changes in between.
  for (int index : {0, 3, 8}) {
    // Selecting everything and pressing Backspace empties the box as a user would, through key
    // events and not by setting its text.
    Field(index).selectAll();
    QTest::keyClick(&Field(index), Qt::Key_Backspace);
  }
  // The same boxes are clicked a second time and so become unticked: Ticked means off here. The
  // company and the runner's selection are not named, so both return to their defaults. Price
  // class 4 stays chosen but has no effect on the control sheet.
  Apply({.sortOption = 0,
         .descending = Mark::Ticked,
         .filtersClicked = {1, 3},
         .reportType = 0,
         .vat = Mark::Ticked});
  Press(QStringLiteral("IMPRESORA"));

  ASSERT_EQ(doubles_.runner->requests.size(), 2u);
  {
    SCOPED_TRACE("first request");
    const auto& first = doubles_.runner->requests[0];
    ExpectRequest(first, {.bounds = BoundList{{{S("A1"), {}}, {{}, S("R9")}, {}, {}, {S("Clavo"), {}}}},
                          .sortField = S("-{V_MA_ARTICULOS.cuentaproveedor}"),
                          .selection = S("{V_MA_ARTICULOS.IdArticulo} >= 'A1'") + kAnd + S("( ") + kLote +
                                       kOr + kSuspendido + S(" )"),
                          .company = S("NombreEmpresa = 'Primera S.A.'"),
                          .sortCaption = S("ORDENADO = 'Ordenado por: Pro&veedor'"),
                          .price = S("queprecio = 'Precio4'"),
                          .byCategory = {},
                          .byType = {},
                          .extra = S("IVA = '21'"),
                          .reportFile = kValuedFile});
    EXPECT_EQ(first.destination, RecordingReportRunner::kScreen);
  }
  {
    SCOPED_TRACE("second request");
    const auto& second = doubles_.runner->requests[1];
    // The empty braces stand for the request of a freshly opened window. Any bound, formula,
    // filter or sort left from the first request would fail this comparison.
    ExpectRequest(second, {});
    EXPECT_EQ(second.destination, RecordingReportRunner::kPrinter);
  }
  EXPECT_EQ(doubles_.runner->postPrints, (std::vector<int32_t>{20, 20}));
}

// ---- Toolbar keys
// ---------------------------------------------------------------------------------------------

struct KeyCase {
  const char* name;
  QString key;
  // With a value, the key must start a request to that destination; without one, the press must
  // leave no trace at all.
  std::optional<int32_t> destination;  // none: the key is no command
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

class ToolbarKey : public RequestWindow, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ToolbarKey, RunsTheRequestToItsDestinationOrNothing) {
  // A value that is neither the screen's nor the printer's, so that a key which is no command can
  // be shown to have left the destination as it was.
  constexpr int32_t kEarlier = 42;
  doubles_.runner->destination = kEarlier;
  Press(GetParam().key);

  if (const auto destination = GetParam().destination) {
    ASSERT_EQ(doubles_.runner->requests.size(), 1u);
    EXPECT_EQ(doubles_.runner->requests[0].destination, *destination);
    // The destination's number is first read from the runner and then set, and these must be the
    // first two calls of the request.
    const QString read = *destination == RecordingReportRunner::kScreen
                             ? S("ReportRunner.ScreenDestination()")
                             : S("ReportRunner.PrinterDestination()");
    ASSERT_GE(doubles_.log.size(), 2);
    EXPECT_EQ(doubles_.log.mid(0, 2),
              (QStringList{read, S("ReportRunner.Destination(%1)").arg(*destination)}));
  } else {
    // The whole log must be empty, not only the runner's part: an unknown key makes no logged call
    // on any component and raises no message either.
    EXPECT_EQ(doubles_.log, QStringList{});
    EXPECT_EQ(doubles_.runner->destination, kEarlier);
    EXPECT_TRUE(doubles_.runner->requests.empty());
    EXPECT_TRUE(doubles_.platform->messages.empty());
  }
}

// Letter case is ignored, but blanks are not trimmed: "Pantalla" prints to the screen, while "
// PANTALLA" does nothing.
INSTANTIATE_TEST_SUITE_P(
    Keys, ToolbarKey,
    testing::Values(KeyCase{"ScreenUpperCase", S("PANTALLA"), RecordingReportRunner::kScreen},
                    KeyCase{"ScreenMixedCase", S("Pantalla"), RecordingReportRunner::kScreen},
                    KeyCase{"PrinterUpperCase", S("IMPRESORA"), RecordingReportRunner::kPrinter},
                    KeyCase{"PrinterLowerCase", S("impresora"), RecordingReportRunner::kPrinter},
                    KeyCase{"LeadingSpaceIsNoCommand", S(" PANTALLA"), std::nullopt},
                    KeyCase{"TrailingSpaceIsNoCommand", S("IMPRESORA "), std::nullopt},
                    KeyCase{"UnknownKey", S("IMPRIMIR"), std::nullopt},
                    KeyCase{"EmptyKey", QString(), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The handler is called directly with a variable, because a press through the toolbar would not
// show whether the text was altered. Ignoring the letter case must not write the changed key back
// to the caller.
TEST_F(RequestWindow, HandlerLeavesTheKeyAsGiven) {
  QString key = S("Pantalla");
  window_->TBarRep1_ButtonClick(key);
  EXPECT_EQ(key, S("Pantalla"));
  EXPECT_EQ(doubles_.runner->requests.size(), 1u);
}

TEST_F(RequestWindow, LookupKeyLooksUpTheCurrentField) {
  // The lookup works on the field the user was last in, so a box is clicked first. Box 4 is the
  // lower bound of the supplier criterion, and the table checked below is the one for that box.
  QTest::mouseClick(&Field(4), Qt::LeftButton);
  doubles_.log.clear();
  Press(S("Consultar"));

  ASSERT_EQ(doubles_.session->lookups.size(), 1u);
  EXPECT_EQ(doubles_.session->lookups[0].table, S("MA_CUENTAS"));
  EXPECT_TRUE(doubles_.runner->requests.empty());
  EXPECT_FALSE(doubles_.log.join(QLatin1Char('\n')).contains(S("ReportRunner.")));
}

TEST_F(RequestWindow, CloseKeyEndsTheProgramThroughTheUnloadHandler) {
  Press(S("Cerrar"));

  // The log must hold these two lines and nothing else, in this order: the window is released
  // before the program ends, and it ends with 0, unlike the 1 that follows a failure.
  EXPECT_EQ(doubles_.log,
            (QStringList{S("GeneralTools.ReleaseWindow(Dalvemo)"), S("Platform.EndProgram(0)")}));
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(TheDalvemo, nullptr);
  EXPECT_TRUE(doubles_.platform->messages.empty());
}

// ---- The suite's toolbar, its buttons pressed with the mouse
// --------------------------------------------------

class RealToolbar : public RequestWindow {
 protected:
  // Set in the constructor because SetUp reads it before the window is built.
  RealToolbar() { realToolbar_ = true; }
  QToolButton& Button(const char* key) {
    // The buttons carry their command key as object name, and the search is case-sensitive, so
    // callers give the key in capitals.
    auto* button = window_->TBarRep1->findChild<QToolButton*>(QString::fromLatin1(key));
    if (button == nullptr) throw std::logic_error(std::string("no toolbar button ") + key);
    return *button;
  }
};

// The typical request: bounds on the article code, "Usa &Lote", the valued report at class 2, the screen.
TEST_F(RealToolbar, ScreenButtonSendsTheRequestToTheScreen) {
  // A single filter is ticked, so its condition is expected without the outer brackets and is
  // followed by the not-suspended one.
  Apply({.typed = {{0, S("A100")}, {1, S("A900")}}, .filtersClicked = {1}, .reportType = 1, .priceClass = 2});
  QTest::mouseClick(&Button("PANTALLA"), Qt::LeftButton);

  ASSERT_EQ(doubles_.runner->requests.size(), 1u);
  ExpectRequest(doubles_.runner->requests[0], {.bounds = BoundList{{{S("A100"), S("A900")}}},
                                               .selection = kLote + kAnd + kNotSuspended,
                                               .price = S("queprecio = 'Precio2'"),
                                               .byCategory = {},
                                               .byType = {},
                                               .extra = S("IVA = ''"),
                                               .reportFile = kValuedFile});
  EXPECT_EQ(doubles_.runner->requests[0].destination, RecordingReportRunner::kScreen);
}

// Nothing is applied here: the request is that of the untouched window, and the company name is
// the one config_ starts with.
TEST_F(RealToolbar, PrinterButtonSendsTheRequestToThePrinter) {
  QTest::mouseClick(&Button("IMPRESORA"), Qt::LeftButton);

  ASSERT_EQ(doubles_.runner->requests.size(), 1u);
  ExpectRequest(doubles_.runner->requests[0], {});
  EXPECT_EQ(doubles_.runner->requests[0].destination, RecordingReportRunner::kPrinter);
}

TEST_F(RealToolbar, LookupButtonLooksUpTheFocusedField) {
  // Keyboard focus reaches a box only in the active window, so the test waits for activation
  // before it sets the focus.
  window_->activateWindow();
  ASSERT_TRUE(support::waitForActive(window_.get()));
  Field(6).setFocus();
  // The button's state follows the focus and may lag behind it. A click on a disabled button does
  // nothing, so the test waits until it is enabled.
  ASSERT_EVENTUALLY(Button("CONSULTAR").isEnabled());
  QTest::mouseClick(&Button("CONSULTAR"), Qt::LeftButton);

  ASSERT_EQ(doubles_.session->lookups.size(), 1u);
  EXPECT_EQ(doubles_.session->lookups[0].table, S("V_TA_TIPOARTICULO"));
  EXPECT_TRUE(doubles_.runner->requests.empty());
}

TEST_F(RealToolbar, CloseButtonEndsTheProgram) {
  QTest::mouseClick(&Button("CERRAR"), Qt::LeftButton);

  EXPECT_EQ(doubles_.platform->endedWith, 0);
  EXPECT_TRUE(doubles_.runner->requests.empty());
  EXPECT_FALSE(window_->isVisible());
}

// ---- Failures during a request ---------------------------------------------------------------------------

struct FailureCase {
  const char* name;
  // The same text serves twice: as the key under which the runner finds the failure to raise, and
  // as the name looked for in the log.
  QString operation;  // the runner's operation that fails
  int number;
  QString description;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class RunnerFailure : public RequestWindow, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RunnerFailure, ReachesTheMessageBoxAndEndsTheProgram) {
  const FailureCase& c = GetParam();
  // The failure is planted after the window has opened, so it can only strike during the request
  // itself.
  doubles_.runner->failures.emplace(c.operation, runtime::RuntimeError(c.number, c.description));

  Press(QStringLiteral("PANTALLA"));

  ASSERT_EQ(doubles_.platform->messages.size(), 1u);
  EXPECT_EQ(doubles_.platform->messages[0].first, c.number);
  EXPECT_EQ(doubles_.platform->messages[0].second, c.description);
  EXPECT_EQ(doubles_.platform->endedWith, 1);

  // Nothing after the failed call: the log ends with it, the message and the end.
  const QString failed = S("ReportRunner.") + c.operation + QLatin1Char('(');
  qsizetype at = -1;
  for (qsizetype i = 0; i < doubles_.log.size(); ++i) {
    // The last match is kept. With the dot before the name and the bracket after it, "Destination"
    // does not match the line of ScreenDestination.
    if (doubles_.log[i].startsWith(failed)) at = i;
  }
  ASSERT_GE(at, 0) << "the failing call was never made";
  const QStringList after = doubles_.log.mid(at + 1);
  // Exactly two lines may follow the failed call, the message and the end of the program. A third
  // would mean that the request went on after the error, or that the error was handled twice.
  ASSERT_EQ(after.size(), 2) << after.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(after[0], S("Platform.ShowErrorMessage(%1, %2)").arg(c.number).arg(c.description));
  EXPECT_EQ(after[1], S("Platform.EndProgram(1)"));
  // PostPrint runs after the report has been handed over, so its failure leaves one recorded
  // request; a failure in any of the other operations of the table leaves none.
  EXPECT_EQ(doubles_.runner->requests.size(), c.operation == S("PostPrint") ? 1u : 0u);
}

// The rows follow the order of a request, from its destination to the step after printing, so the
// stop is tested at early, middle and late points.
INSTANTIATE_TEST_SUITE_P(
    Operations, RunnerFailure,
    testing::Values(FailureCase{"Destination", S("Destination"), 5, S("Invalid procedure call or argument")},
                    FailureCase{"BuildSelection", S("BuildSelection"), 13, S("Type mismatch")},
                    FailureCase{"FlagB", S("FlagB"), 438,
                                S("Object doesn't support this property or method")},
                    FailureCase{"ExtraFormulas", S("ExtraFormulas"), 9, S("Subscript out of range")},
                    FailureCase{"PrintReport", S("PrintReport"), 20515,
                                S("Error in formula <NombreEmpresa>: 'O'Brien' is not a field")},
                    FailureCase{"PostPrint", S("PostPrint"), 5, S("Invalid procedure call or argument")}),
    [](const auto& info) { return std::string(info.param.name); });

// A box that no longer carries its bound field is an index the array lacks: the request stops there, keeping
// what it filled, and nothing of the previous request is left in the criteria it did not reach.
TEST_F(RequestWindow, MissingBoxStopsTheRequestWithNothingCarriedOver) {
  // The first request fills bounds in criteria 1, 2 and 5, so that values left over from it could
  // be recognised after the second.
  Apply({.typed = {{0, S("A1")}, {1, S("A9")}, {2, S("R1")}, {3, S("R9")}, {8, S("Clavo")}}});
  Press(QStringLiteral("PANTALLA"));
  ASSERT_EQ(doubles_.runner->requests.size(), 1u);

  // The box is found by this property and not by its index; with another name in it, the lookup of
  // rubros_desde finds no box, although the text R1 is still there.
  Field(2).setProperty("DataField", S("rubros_viejo"));
  doubles_.log.clear();
  Press(QStringLiteral("PANTALLA"));

  ASSERT_EQ(doubles_.platform->messages.size(), 1u);
  EXPECT_EQ(doubles_.platform->messages[0].first, runtime::errors::kControlArrayElementMissing);
  EXPECT_EQ(doubles_.platform->endedWith, 1);
  // The one request is still the first; the second stopped before the runner was asked for a
  // selection.
  EXPECT_EQ(doubles_.runner->requests.size(), 1u);
  EXPECT_FALSE(doubles_.log.join(QLatin1Char('\n')).contains(S("BuildSelection")));

  const auto& criteria = window_->Criteria;
  // All five entries exist again after the stop, emptied before filling began. Criterion 1 was
  // completed, and criterion 2 had received its field name but no bounds when the lookup of its
  // lower one failed.
  ASSERT_EQ(criteria.size(), 5u);
  EXPECT_EQ(criteria.at(1).From, S("A1"));
  EXPECT_EQ(criteria.at(1).To, S("A9"));
  EXPECT_EQ(criteria.at(1).DataType, 129);
  EXPECT_EQ(criteria.at(2).Field, kFields[1]);
  EXPECT_EQ(criteria.at(2).From, QString());
  EXPECT_EQ(criteria.at(2).To, QString());
  // These were not reached and hold only empty values. Criterion 5 is the telling one: box 8 still
  // says Clavo and the first request had stored it, yet From is empty.
  for (int index = 3; index <= 5; ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(criteria.at(index).From, QString());
    EXPECT_EQ(criteria.at(index).Field, QString());
    EXPECT_EQ(criteria.at(index).DataType, 0);
  }
}

}  // namespace
