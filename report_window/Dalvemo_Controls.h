#pragma once

#include <QRect>
#include <QStringView>
#include <span>
#include <vector>

// The report window's controls as data: the window creates itself from this table, and what follows from the
// layout (which controls overlap, which caption has how much room) is read from it, not written again.
namespace report_window {

enum class ControlKind { Toolbar, Frame, TextBox, Label, CheckBox, OptionButton };

struct ControlEntry {
  QStringView name;
  int index;  // the member of the control array; -1 for a control that is no array's member
  ControlKind kind;
  QStringView container;  // empty: the window itself
  QStringView caption;
  int left, top, width, height;  // twips, from the top-left corner of the container's client area
  int tab;                       // the place in the window's tab order
  QStringView tag;               // a text box's lookup table; a button's part of the request
  int maxLength;                 // a text box's maximum typed length
  QStringView dataField;         // a text box's bound data field
  bool selected;                 // an option button selected when the window is created
};

// The window's 50 controls in the order in which the window creates them (later ones above earlier ones,
// unless an overlap says otherwise).
std::span<const ControlEntry> DalvemoControls();

// Labels and frames are drawn beneath the controls that take input (text boxes, buttons, the toolbar).
bool TakesInput(ControlKind kind);

// The control's area in window twips, through its containers.
QRect WindowArea(const ControlEntry& control);

// The entry of the named control, nullptr when the table has none.
const ControlEntry* FindControl(QStringView name, int index = -1);

// Every place where a label or a frame overlaps a control that takes input, other than a frame holding the
// control: the label or frame lies beneath and never takes a press there.
struct ControlOverlap {
  const ControlEntry* beneath;
  const ControlEntry* above;
  QRect area;  // window twips
};
std::vector<ControlOverlap> ControlOverlaps();

}  // namespace report_window
