#include "LookupDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "LookupCaptions.h"
#include "LookupCellDelegate.h"
#include "LookupModel.h"
#include "LookupQuery.h"
#include "suite/odbc/Error.h"

namespace suite::lookup {

namespace {

// Figures as the reports write them, whatever the system's language.
const QLocale& spanish() {
  static const QLocale locale(QLocale::Spanish, QLocale::Argentina);
  return locale;
}

bool isBlank(const QString& text) {
  return text.trimmed().isEmpty();
}

// Keys that move through the rows, even while the search box has the focus. Home and End without Ctrl stay
// with the box, where they move the text cursor.
bool movesThroughRows(const QKeyEvent& key) {
  switch (key.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      return true;
    case Qt::Key_Home:
    case Qt::Key_End:
      return key.modifiers() & Qt::ControlModifier;
    default:
      return false;
  }
}

}  // namespace

LookupDialog::LookupDialog(LookupQuery& query, const QString& initialSearch, QWidget* parent)
    : QDialog(parent),
      model_(new LookupModel(query, this)),
      search_(new QLineEdit(this)),
      rows_(new QTableView(this)),
      count_(new QLabel(this)) {
  setObjectName(QStringLiteral("LookupDialog"));
  // In the letters of the window it was opened from.
  if (parent) {
    QFont letters = font();
    letters.setFamily(parent->window()->font().family());
    setFont(letters);
  }
  const QString words = tableWords(query.tableName());
  setWindowTitle(lookupTitle(query.tableName()));
  resize(620, 440);

  auto* searchLabel = new QLabel(QStringLiteral("&Buscar:"), this);
  searchLabel->setBuddy(search_);
  search_->setObjectName(QStringLiteral("searchBox"));
  search_->setClearButtonEnabled(true);
  // The box's own clear button is a tool button of the box's, without a name until it is given one.
  for (QToolButton* clear : search_->findChildren<QToolButton*>()) {
    clear->setAccessibleName(QStringLiteral("Borrar la búsqueda"));
  }
  search_->setMaxLength(LookupQuery::kLongestSearch);
  search_->installEventFilter(this);
  // What a screen reader says of each part: the box by what it searches, the rows by what they are, the count
  // by what it counts.
  search_->setAccessibleName(words.isEmpty() ? QStringLiteral("Buscar") : QStringLiteral("Buscar ") + words);
  search_->setAccessibleDescription(QStringLiteral(
      "Busca por el comienzo del código o por cualquier parte de la descripción, sin distinguir "
      "mayúsculas ni acentos"));

  rows_->setObjectName(QStringLiteral("rowsView"));
  rows_->setModel(model_);
  rows_->setSelectionBehavior(QAbstractItemView::SelectRows);
  rows_->setSelectionMode(QAbstractItemView::SingleSelection);
  rows_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  rows_->setTabKeyNavigation(false);
  rows_->setWordWrap(false);
  rows_->setAlternatingRowColors(true);
  rows_->setItemDelegate(new LookupCellDelegate(rows_));
  // Fixed row heights and no sizing to contents: either would make the view read rows that are not shown.
  rows_->verticalHeader()->hide();
  rows_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  rows_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  QHeaderView* columns = rows_->horizontalHeader();
  columns->setSectionResizeMode(QHeaderView::Interactive);
  columns->setSectionResizeMode(query.descriptionColumn(), QHeaderView::Stretch);
  columns->setDefaultSectionSize(140);
  columns->setHighlightSections(false);

  rows_->setAccessibleName(words.isEmpty() ? QStringLiteral("Registros")
                                           : words.front().toUpper() + words.mid(1));
  rows_->setAccessibleDescription(QStringLiteral("Registros que coinciden con la búsqueda"));

  count_->setObjectName(QStringLiteral("countLabel"));
  // Its name is its text ("12 registros"), which changes with the search.
  count_->setAccessibleDescription(QStringLiteral("Cantidad de registros que coinciden con la búsqueda"));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Aceptar"));
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancelar"));
  connect(buttons, &QDialogButtonBox::accepted, this, &LookupDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &LookupDialog::reject);

  auto* searchRow = new QHBoxLayout;
  searchRow->addWidget(searchLabel);
  searchRow->addWidget(search_, 1);
  auto* bottomRow = new QHBoxLayout;
  bottomRow->addWidget(count_, 1);
  bottomRow->addWidget(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(searchRow);
  layout->addWidget(rows_, 1);
  layout->addLayout(bottomRow);

  searchDelay_.setSingleShot(true);
  searchDelay_.setInterval(kSearchDelayMs);
  // A coarse timer may end the pause a twentieth early, or late; the pause is meant to be what it says.
  searchDelay_.setTimerType(Qt::PreciseTimer);
  connect(&searchDelay_, &QTimer::timeout, this, &LookupDialog::runSearch);
  connect(search_, &QLineEdit::textEdited, &searchDelay_, qOverload<>(&QTimer::start));
  connect(rows_, &QAbstractItemView::doubleClicked, this, &LookupDialog::pick);
  connect(model_, &LookupModel::countKnown, this, &LookupDialog::showCount);
  connect(model_, &LookupModel::failed, this, [this] {
    if (model_->error()) fail(*model_->error());
  });

  search_->setText(initialSearch);
  // The first page is read here, so that a database failure reaches the caller before the dialog is shown.
  model_->setSearch(initialSearch);
  showCount();
  if (model_->rowCount() > 0) rows_->setCurrentIndex(model_->index(0, 0));
  search_->setFocus();
}

LookupDialog::~LookupDialog() = default;

QString LookupDialog::searchText() const {
  return search_->text();
}

void LookupDialog::runSearch() {
  searchDelay_.stop();
  try {
    model_->setSearch(search_->text());
  } catch (const runtime::RuntimeError& error) {
    fail(error);
    return;
  }
  showCount();
  if (model_->rowCount() > 0) rows_->setCurrentIndex(model_->index(0, 0));
}

void LookupDialog::showCount() {
  const qint64 rows = model_->matchingRows();
  count_->setText(rows < 0    ? QStringLiteral("contando…")
                  : rows == 0 ? QStringLiteral("Ningún registro")
                  : rows == 1 ? QStringLiteral("1 registro")
                              : QStringLiteral("%1 registros").arg(spanish().toString(rows)));
}

void LookupDialog::accept() {
  // Enter right after typing picks from what the user typed, not from the rows shown before it.
  if (searchDelay_.isActive()) runSearch();
  if (error_) return;
  const QModelIndex current = rows_->currentIndex();
  if (!current.isValid()) return;
  const QString key = model_->key(current.row());
  if (model_->error()) {
    fail(*model_->error());
    return;
  }
  chosenKey_ = key;
  QDialog::accept();
}

void LookupDialog::pick(const QModelIndex& index) {
  if (!index.isValid()) return;
  rows_->setCurrentIndex(index);
  accept();
}

void LookupDialog::fail(const runtime::RuntimeError& error) {
  if (error_) return;
  error_ = error;
  reject();
}

bool LookupDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == search_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (movesThroughRows(*key)) {
      QCoreApplication::sendEvent(rows_, key);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void runLookupDialog(odbc::Connection& connection, QString& table, int32_t mode, QString& keyColumn,
                     const QString& extraColumn, const QString& descriptionColumn,
                     const QVariant& initialSearch, const LookupLogin* login, QString* searchAtFailure) {
  (void)mode;
  QWidget* parent = QApplication::activeWindow();
  if (isBlank(keyColumn) || isBlank(descriptionColumn)) {
    QMessageBox::information(parent, QStringLiteral("Consulta"),
                             QStringLiteral("No hay una consulta definida para '%1'.").arg(table));
    table.clear();
    return;
  }

  std::optional<LookupQuery> query;
  try {
    query.emplace(connection, table, keyColumn, descriptionColumn, extraColumn,
                  login != nullptr ? std::optional<LookupLogin>(*login) : std::nullopt);
  } catch (const odbc::Error& error) {
    throw runtime::RuntimeError(runtime::errors::kProviderError, error.description());
  } catch (const std::invalid_argument&) {
    // Only a name the driver cannot quote gets here; it cannot be a name the database reported.
    throw runtime::RuntimeError(runtime::errors::kInvalidArgument,
                                QStringLiteral("El nombre de la tabla '%1' no se puede usar.").arg(table));
  }

  LookupDialog dialog(*query, initialSearch.isValid() ? initialSearch.toString() : QString(), parent);
  const int result = dialog.exec();
  // The window system gives the activation back to the owner only later; the caller goes on at once (the
  // report window simulates Enter in its field), so the owner's focus must be back now, as on Windows.
  if (parent != nullptr && QApplication::activeWindow() == nullptr) QApplication::setActiveWindow(parent);
  if (dialog.error()) {
    if (searchAtFailure != nullptr) *searchAtFailure = dialog.searchText();
    throw *dialog.error();
  }
  if (result == QDialog::Accepted) {
    keyColumn = dialog.chosenKey();
  } else {
    table.clear();
  }
}

}  // namespace suite::lookup
