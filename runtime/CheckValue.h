#pragma once

#include <cstdint>

class QCheckBox;

namespace runtime {

// The suite's check-box values: 0 unticked, 1 ticked, 2 greyed. Qt numbers its states differently
// (Qt::PartiallyChecked is 1, Qt::Checked is 2), so every reader and writer of a box goes through these two.
int16_t CheckValue(const QCheckBox& box);
// Any value other than 1 and 2 unticks the box. A greyed box stays greyed until a user's click ticks it; from
// there a click toggles between unticked and ticked only.
void SetCheckValue(QCheckBox& box, int16_t value);
// Keeps a box's user clicks between 0 and 1 whoever set it greyed (the window's code or restored settings).
void KeepUserClicksTwoState(QCheckBox& box);

}  // namespace runtime
