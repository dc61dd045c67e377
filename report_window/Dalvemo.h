#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "components/ReportRunner.h"
#include "components/TBarRep.h"
#include "runtime/ControlArray.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// The inventory report window, the program's start-up object. Creating it runs Form_Load; the program shows
// it when the constructor returns, unless the load ended the program.
class Dalvemo : public QWidget {
  Q_OBJECT

 public:
  explicit Dalvemo(QWidget* parent = nullptr);
  ~Dalvemo() override;

  // Controls, in the order in which the window creates them.
  components::TBarRep* TBarRep1 = nullptr;
  QGroupBox* frmCodigo = nullptr;
  runtime::ControlArray<QLineEdit> txtFields{QStringLiteral("txtFields")};
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QGroupBox* frmOrden = nullptr;
  QCheckBox* chkorden = nullptr;
  runtime::ControlArray<QRadioButton> optOrden{QStringLiteral("optOrden")};
  QGroupBox* Frame2 = nullptr;
  runtime::ControlArray<QRadioButton> OptTipoReporte{QStringLiteral("OptTipoReporte")};
  QGroupBox* frmProveedores = nullptr;
  QLabel* Label6 = nullptr;
  QLabel* Label5 = nullptr;
  QGroupBox* Frame5 = nullptr;
  runtime::ControlArray<QLabel> Label4{QStringLiteral("Label4")};
  runtime::ControlArray<QLabel> Label3{QStringLiteral("Label3")};
  QGroupBox* frmRubros = nullptr;
  QGroupBox* Frame1 = nullptr;
  QGroupBox* Frame3 = nullptr;
  runtime::ControlArray<QCheckBox> ChkFiltro{QStringLiteral("ChkFiltro")};
  QGroupBox* Frame4 = nullptr;
  QCheckBox* ChkIVA = nullptr;
  runtime::ControlArray<QRadioButton> OptClPrecio{QStringLiteral("OptClPrecio")};
  QCheckBox* ChkFiltroRubro = nullptr;
  QCheckBox* ChkFiltroTipo = nullptr;

  // Form-level variables.
  QString TablaPrincipal;
  int16_t CampoActual = 0;
  components::RangeCriteria Criteria;

  // The window's operations. The handlers are raised by the toolkit's events through one guard that applies
  // the failure rule; they call each other directly where the window's logic says so.
  void Form_Load();
  void RunReport();
  void Form_Unload(int16_t& Cancel);
  void OptTipoReporte_MouseDown(int16_t Index, int16_t Button, int16_t Shift, float X, float Y);
  void OptTipoReporte_Click(int16_t Index);
  void TBarRep1_ButtonClick(QString& Key);
  void txtFields_GotFocus(int16_t Index);
  void txtFields_KeyDown(int16_t Index, int16_t& KeyCode, int16_t Shift);
  void txtFields_KeyPress(int16_t Index, int16_t& KeyAscii);
  void txtFields_MouseDown(int16_t Index, int16_t Button, int16_t Shift, float X, float Y);
  void LookupCurrentField();
  QString BuildFilterExpression();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void createControls();
  // Names every control for assistive technology from the captions as the window shows them.
  void nameControls();
  // Turns a criteria field's key, character, focus and mouse events into its handlers' calls; true when the
  // event was consumed.
  bool routeFieldEvent(QLineEdit& field, QEvent* event);

  // The controls in the order of the window's table of controls.
  std::vector<QWidget*> tableControls_;
};

// The program's global reference to its window; the unload handler releases it.
inline Dalvemo* TheDalvemo = nullptr;
