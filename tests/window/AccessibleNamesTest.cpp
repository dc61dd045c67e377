// What assistive technology hears of the window, through Qt's accessibility interface: every control has a
// name, and each range box is its frame's caption, as the window shows it, with its row's "desde" or "hasta".
#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>

#include "WindowFixture.h"
#include "report_window/Dalvemo_Controls.h"

using namespace Qt::StringLiterals;

namespace window_test {
namespace {

// A control without an accessibility interface yields an empty name, so callers see a failed
// comparison instead of a null dereference.
QString accessibleName(QWidget& control) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&control);
  return face ? face->text(QAccessible::Name) : QString();
}

// Members of a control array share one object name and differ in their "Index" property. For
// txtFields with index 4, the search passes over the others until the property equals 4. A
// negative index asks for a control outside any array and matches only a widget without the
// property. Null means nothing fits.
QWidget* widgetOf(QWidget& window, const report_window::ControlEntry& control) {
  for (QWidget* widget : window.findChildren<QWidget*>(control.name.toString())) {
    const QVariant index = widget->property("Index");
    if (control.index < 0 ? !index.isValid() : index == control.index) return widget;
  }
  return nullptr;
}

// The name is configured before the window opens, in lower case, yet the boxes are expected to say
// "Artículos": they must follow the caption as displayed, not the configured text.
TEST_F(WindowTest, EachRangeBoxIsNamedByItsFrameAsShownAndItsRow) {
  configureArticleName(u"artículos"_s);
  open();
  // Pairs run by frame, not by index: the even index is the "desde" box and the next odd one the
  // "hasta" box.
  const std::pair<int, QString> boxes[] = {
      {0, u"Artículos desde"_s},       {1, u"Artículos hasta"_s},     {4, u"Proveedores desde"_s},
      {5, u"Proveedores hasta"_s},     {8, u"Descripciones desde"_s}, {9, u"Descripciones hasta"_s},
      {2, u"Rubros desde"_s},          {3, u"Rubros hasta"_s},        {6, u"Tipo de Artículo desde"_s},
      {7, u"Tipo de Artículo hasta"_s}};
  for (const auto& [index, name] : boxes) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&window->txtFields(index));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name).toStdString(), name.toStdString())
        << "txtFields(" << index << ")";
    EXPECT_EQ(face->role(), QAccessible::EditableText);
  }
}

TEST_F(WindowTest, TheCodeBoxesFollowTheDefaultCaption) {
  open();
  EXPECT_EQ(accessibleName(window->txtFields(0)).toStdString(), "Código desde");
  EXPECT_EQ(accessibleName(window->txtFields(1)).toStdString(), "Código hasta");
}

TEST_F(WindowTest, EveryControlHasANameAndCaptionsLoseTheirAccessKeyMarker) {
  open();
  QStringList names;
  for (const report_window::ControlEntry& entry : report_window::DalvemoControls()) {
    QWidget* control = widgetOf(*window, entry);
    ASSERT_NE(control, nullptr);
    const QString name = accessibleName(*control);
    EXPECT_FALSE(name.trimmed().isEmpty()) << entry.name.toString().toStdString() << " " << entry.index;
    EXPECT_FALSE(name.contains(u'&')) << name.toStdString();
    names << name;
  }
  // The marker is dropped and the letters around it close up: "Usa &Serie" is heard as "Usa
  // Serie". Frame4 shows no caption, so its name has to be supplied separately.
  EXPECT_EQ(accessibleName(window->ChkFiltro(0)).toStdString(), "Usa Serie");
  EXPECT_EQ(accessibleName(*window->frmProveedores).toStdString(), "Proveedores");
  EXPECT_EQ(accessibleName(*window->Frame4).toStdString(), "Precio e IVA");
  // The boxes are told apart: no two of them share a name.
  QStringList boxNames;
  for (int index : window->txtFields.Indexes()) boxNames << accessibleName(window->txtFields(index));
  boxNames.removeDuplicates();
  // Removing duplicates shortens the list if two boxes share a name, and the count then falls
  // below the array's.
  EXPECT_EQ(boxNames.size(), window->txtFields.Count());
}

}  // namespace
}  // namespace window_test
