// The report request builder and the toolbar commands.
#include "Dalvemo.h"

void Dalvemo::RunReport() {}

QString Dalvemo::BuildFilterExpression() { return {}; }

void Dalvemo::TBarRep1_ButtonClick(QString& Key) { (void)Key; }
