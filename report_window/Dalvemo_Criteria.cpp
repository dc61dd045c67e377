// The criteria fields: current field, lookup button, keys through the field tools, and the lookup itself.
#include "Dalvemo.h"

#include <QEvent>
#include <QLineEdit>

void Dalvemo::txtFields_GotFocus(int16_t Index) { (void)Index; }

void Dalvemo::txtFields_KeyDown(int16_t Index, int16_t& KeyCode, int16_t Shift) {
  (void)Index;
  (void)KeyCode;
  (void)Shift;
}

void Dalvemo::txtFields_KeyPress(int16_t Index, int16_t& KeyAscii) {
  (void)Index;
  (void)KeyAscii;
}

void Dalvemo::txtFields_MouseDown(int16_t Index, int16_t Button, int16_t Shift, float X, float Y) {
  (void)Index;
  (void)Button;
  (void)Shift;
  (void)X;
  (void)Y;
}

void Dalvemo::LookupCurrentField() {}

bool Dalvemo::routeFieldEvent(QLineEdit& field, QEvent* event) {
  (void)field;
  (void)event;
  return false;
}
