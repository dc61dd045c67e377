// The window's controls and life cycle.
#include "Dalvemo.h"

#include <QCloseEvent>

Dalvemo::Dalvemo(QWidget* parent) : QWidget(parent) {}

Dalvemo::~Dalvemo() = default;

void Dalvemo::Form_Load() {}

void Dalvemo::Form_Unload(int16_t& Cancel) { (void)Cancel; }

void Dalvemo::OptTipoReporte_MouseDown(int16_t Index, int16_t Button, int16_t Shift, float X, float Y) {
  (void)Index;
  (void)Button;
  (void)Shift;
  (void)X;
  (void)Y;
}

bool Dalvemo::eventFilter(QObject* watched, QEvent* event) { return QWidget::eventFilter(watched, event); }

void Dalvemo::closeEvent(QCloseEvent* event) { QWidget::closeEvent(event); }

void Dalvemo::createControls() {}
