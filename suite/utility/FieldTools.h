#pragma once

#include "components/FieldTools.h"

namespace suite::utility {

// The suite's field tools: finding a bound text box by its data field, and the keyboard conventions that the
// suite's criteria fields share.
//
// Key-downs (TranslateKeyDown):
// - Enter and Down move the focus on as Tab does, Up back as Shift+Tab does (the toolkit's own moves, so they
//   go wherever Tab and Shift+Tab would), and are swallowed (the key code becomes 0): in the suite's entry
//   windows Enter confirms a field and goes on to the next, and a single-line box has no use of its own for
//   Up and Down. When no control has the focus the key is still swallowed, so that it cannot act twice.
// - Every other key is left as it is.
//
// Characters (FilterKeyPress):
// - The Enter character (13) is swallowed, so that a box never receives it, even when its key-down came
//   through untranslated.
// - Every other character is left as it is. In particular letters keep their case: the suite's codes are not
//   all upper case, and the database compares them without regard to case anyway.
class FieldTools final : public components::FieldTools {
 public:
  // The index (the member's "Index") of the first member, in index order, whose "DataField" equals the name
  // without regard to case; -1 when none does, so that the caller's access by that index fails with the
  // control-array error 340.
  int32_t IndexOfField(const QString& fieldName, const runtime::ControlArrayBase& controls,
                       const QVariant& optional = {}) override;
  void TranslateKeyDown(int16_t& keyCode) override;
  void FilterKeyPress(QLineEdit& textBox, int16_t& keyAscii) override;
};

}  // namespace suite::utility
