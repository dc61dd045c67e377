#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

namespace suite::lookup {

// Paints the lookup's cells: the style's background (selection, alternate rows, focus) and the cell's text on
// one line, cut with an ellipsis where the column is too narrow. The style's own item painting lays each
// text out two or three times on every paint (for its size, its elision and its drawing), which is most of
// what showing a page of rows costs; here each text is laid out once, kept as a glyph run, and drawn from
// that on every later paint of it.
class LookupCellDelegate final : public QStyledItemDelegate {
 public:
  explicit LookupCellDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // A value as a cell shows it: on one line, control and bidirectional control characters as visible marks.
  static QString displayed(const QString& text);

 private:
  const QStaticText& laidOut(const QString& text, const QFont& font) const;

  // Texts laid out in the font they were laid out in, the texts cut to fit a width beside them; a few pages'
  // worth, started again when full or when the font changes.
  static constexpr qsizetype kMostKept = 4096;
  mutable QFont font_;
  mutable QHash<QString, QStaticText> texts_;
};

}  // namespace suite::lookup
