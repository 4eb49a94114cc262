/*
 * Shows a list of yearly days with their texts in a modal dialog and lets the user edit them in
 * place. The date table is loaded into a tree, which is the working copy from then on; saving
 * reads the tree back into the table and writes it. The delegate creates a date picker or a text
 * memo for a cell and remembers the open one, so that the form can commit or drop it. An open
 * editor's content is not yet in the tree, so EndEdit has to come before anything that reads or
 * rebuilds the list. Steps that follow from closing an editor are queued, to run after Qt has
 * finished with it.
 */
#include "editors/dates/TfrmDateEdit.h"

#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/text/CalendarWeek.h"
#include "foundation/ui/DialogKeys.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/LanguageFile.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/QtTranslations.h"
#include "foundation/ui/ReadingDirection.h"
#include "foundation/ui/WriteFailureText.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTreeWidget>

#include <algorithm>

namespace albumen {

namespace {

// The picker shows the days of the current year, so that its weekdays are this year's; only
// day and month are shown and stored. 29 February, missing from three years in four, is
// shown in the next leap year (the current one when it is leap), and the picker reaches to
// the end of that year so the day can always be chosen.
int nextLeapYearFrom(int year)
{
    // 2024 is returned as it is, while 2025 goes on to 2028.
    while (!QDate::isLeapYear(year))
        ++year;
    return year;
}

// In 2025, 13 December becomes 13.12.2025, but 29 February is not valid there and becomes
// 29.02.2028. The year is a mere carrier, and listedEntries drops it again.
QDate pickerDay(int month, int day)
{
    const int year = QDate::currentDate().year();
    const QDate thisYear(year, month, day);
    return thisYear.isValid() ? thisYear : QDate(nextLeapYearFrom(year), month, day);
}

// The weekend marked as the program's own calendars of the form's language mark it.
void markWeek(QCalendarWidget* calendar, const QWidget* inForm)
{
    // The language comes from the source attached to the window, or from the interface language if
    // there is none.
    const TLanguageSource* source = TLanguageSource::Of(inForm->window());
    const CalendarWeek week = CalendarWeekOf(
        LocaleOfLanguageId(source ? source->LanguageInfo().LanguageLocale : InterfaceLanguageId()));
    calendar->setFirstDayOfWeek(week.FirstDay);
    QTextCharFormat weekend;
    weekend.setForeground(QColor(Qt::red));
    // A default format, set on the working days so that they lose the red Qt gives to Saturday and
    // Sunday by itself. This matters where the weekend falls on other days.
    const QTextCharFormat workday;
    for (int day = Qt::Monday; day <= Qt::Sunday; ++day)
        calendar->setWeekdayTextFormat(
            Qt::DayOfWeek(day), IsWeekend(week, Qt::DayOfWeek(day)) ? weekend : workday);
}
constexpr int NodeHeight = 45;
const QString DayFormat = QStringLiteral("dd.MM");

QColor gridColor()
{
    return QColor(0xD4, 0xD0, 0xC8);
}

// Base colours the text field and Window the area around it, which is painted only with
// autoFillBackground on.
void colourEditor(QWidget* editor, const QColor& color)
{
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, color);
    palette.setColor(QPalette::Window, color);
    editor->setPalette(palette);
    editor->setAutoFillBackground(true);
}

// The memo shows lines with "\n"; the table keeps them with CR LF.
QString toMemoText(const QString& stored)
{
    QString text = stored;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

QString toStoredText(const QString& memo)
{
    // Brought to plain "\n" first, because a CR LF already in the text would otherwise turn into
    // CR CR LF.
    QString text = toMemoText(memo);
    text.replace(u'\n', QLatin1String("\r\n"));
    return text;
}

} // namespace

// ---- in-place editors ----------------------------------------------------------------

TPropertyEditLink::TPropertyEditLink(QObject* parent) : QStyledItemDelegate(parent)
{
}

// Used by both paint and createEditor, so an open editor has the same background as its row.
QColor TPropertyEditLink::RowColor(int row)
{
    return row % 2 == 0 ? QColor(0xFF, 0xFF, 0xFF) : QColor(0xE2, 0xEC, 0xFF);
}

QWidget* TPropertyEditLink::createEditor(
    QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    QWidget* editor = nullptr;
    if (index.column() == DateColumn) {
        auto* picker = new QDateEdit(parent);
        picker->setObjectName(QStringLiteral("DatePicker"));
        // Left to right before the format: a right-to-left date edit turns the order of its
        // sections round, and 13 December read "12.13".
        picker->setLayoutDirection(Qt::LeftToRight);
        picker->setDisplayFormat(DayFormat);
        picker->setCalendarPopup(true);
        const int year = QDate::currentDate().year();
        // In 2025 the range runs from 1 January 2025 to 31 December 2028. A narrower one would
        // make the picker move a stored 29.02.2028 to its own limit.
        picker->setDateRange(QDate(year, 1, 1), QDate(nextLeapYearFrom(year), 12, 31));
        markWeek(picker->calendarWidget(), parent);
        // Choosing a day in the drop-down calendar ends the date edit, once the drop-down
        // has closed.
        auto* self = const_cast<TPropertyEditLink*>(this);
        // The queued call may come after the edit was ended by other means or another cell was
        // opened. The guard becomes null if the picker is destroyed, and the comparison with
        // m_editor lets the call act on the edit it was made for and no other.
        connect(picker->calendarWidget(), &QCalendarWidget::clicked, self,
            [self, guard = QPointer<QWidget>(picker)](const QDate&) {
                QMetaObject::invokeMethod(
                    self,
                    [self, guard] {
                        if (guard && guard == self->m_editor) {
                            // Copied before EndEdit, because closing the editor may open another
                            // cell and overwrite m_index.
                            const QModelIndex edited = self->m_index;
                            self->EndEdit();
                            emit self->DateEditEnded(edited);
                        }
                    },
                    Qt::QueuedConnection);
            });
        editor = picker;
    } else {
        auto* memo = new QPlainTextEdit(parent);
        memo->setObjectName(QStringLiteral("TextMemo"));
        memo->setFrameStyle(QFrame::NoFrame);
        memo->setLayoutDirection(RightToLeftLayout() ? Qt::RightToLeft : Qt::LeftToRight);
        editor = memo;
    }
    colourEditor(editor, RowColor(index.row()));
    // EndEdit, CancelEdit and eventFilter work on this pair, so it has to be set for either kind
    // of editor.
    m_editor = editor;
    m_index = index;
    return editor;
}

void TPropertyEditLink::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* picker = qobject_cast<QDateEdit*>(editor))
        picker->setDate(index.data(MonthDayRole).toDate());
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(editor))
        memo->setPlainText(index.data(Qt::DisplayRole).toString());
}

void TPropertyEditLink::setModelData(
    QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* picker = qobject_cast<QDateEdit*>(editor)) {
        // The drop-down can reach into later years, so the day is brought back to its usual year:
        // 5 March 2027 chosen in 2025 is stored as 5 March 2025. The date and its text are written
        // together, since paint reads the text and the picker reads the date.
        const QDate day = pickerDay(picker->date().month(), picker->date().day());
        model->setData(index, day, MonthDayRole);
        model->setData(index, day.toString(DayFormat), Qt::DisplayRole);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
        model->setData(index, memo->toPlainText(), Qt::DisplayRole);
    }
}

void TPropertyEditLink::updateEditorGeometry(
    QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The picker sits a pixel inside the cell and clear of its right grid line; the memo
    // covers the cell.
    editor->setGeometry(
        index.column() == DateColumn ? option.rect.adjusted(0, 1, -2, -1) : option.rect);
}

void TPropertyEditLink::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The cell is drawn completely here without the base class, so it shows no selection or focus
    // marks. save and restore keep the font and pen from leaking into the next cell.
    painter->save();
    painter->fillRect(option.rect, RowColor(index.row()));
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::Text));
    // A day reads "13.12" in every direction: right to left it stands in a left-to-right run.
    const QString text = index.column() == DateColumn
        ? LeftToRightRun(index.data(Qt::DisplayRole).toString())
        : index.data(Qt::DisplayRole).toString();
    DrawLineText(*painter, option.rect.adjusted(0, 2, -4, -2), 4, text,
        option.direction == Qt::RightToLeft, Qt::AlignTop | Qt::TextWordWrap);
    // Grid lines: below every row and beside every cell, the whole row high.
    painter->setPen(gridColor());
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->restore();
}

QSize TPropertyEditLink::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // One fixed height for every row, as the tree's uniform row heights expect; longer text does
    // not make its row grow.
    return QSize(option.rect.width(), NodeHeight);
}

void TPropertyEditLink::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    // The view may destroy an old editor after a new one has been opened, so the pointer is
    // cleared just when it still means this editor.
    if (editor == m_editor)
        m_editor = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

// Commits the open cell and closes it; without an open editor it does nothing. The pointer is
// cleared before the signals, so a call arriving while the editor closes finds nothing left to
// end. commitData must come first, as it makes the view fetch the content through setModelData.
void TPropertyEditLink::EndEdit()
{
    if (QWidget* editor = m_editor) {
        m_editor = nullptr;
        emit commitData(editor);
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// Closes the open cell without commitData, so what was typed in it is dropped.
void TPropertyEditLink::CancelEdit()
{
    if (QWidget* editor = m_editor) {
        m_editor = nullptr;
        emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
}

bool TPropertyEditLink::eventFilter(QObject* object, QEvent* event)
{
    // Limited to the date picker: in the memo, Enter goes on to the base class, which leaves it to
    // the text as a new line.
    if (object == m_editor && event->type() == QEvent::KeyPress
        && qobject_cast<QDateEdit*>(m_editor)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            const QModelIndex index = m_index;
            EndEdit();
            emit DateEditEnded(index);
            return true; // swallowed: Enter must not reach the dialog's buttons
        }
    }
    // The base class would commit and close on the loss of focus. Returning false skips it while
    // the drop-down is open, yet lets the picker see the event.
    if (object == m_editor && event->type() == QEvent::FocusOut) {
        // The picker's own drop-down takes the focus without ending the edit.
        if (auto* picker = qobject_cast<QDateEdit*>(m_editor))
            if (picker->calendarWidget() && picker->calendarWidget()->isVisible())
                return false;
    }
    const bool handled = QStyledItemDelegate::eventFilter(object, event);
    return handled;
}

// ---- the form --------------------------------------------------------------------------

TfrmDateEdit::TfrmDateEdit(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDateEdit"));
    setWindowTitle(tr("Special dates"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(476, 306);

    labTitle = new QLabel(tr("Birthdays, holidays and other special days"), this);
    labTitle->setObjectName(QStringLiteral("labTitle"));
    labTitle->setGeometry(8, 12, 460, 40);
    labTitle->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    labTitle->setWordWrap(true);
    QFont bold = labTitle->font();
    bold.setBold(true);
    labTitle->setFont(bold);

    VST = new QTreeWidget(this);
    VST->setObjectName(QStringLiteral("VST"));
    VST->setGeometry(8, 60, 353, 203);
    VST->setColumnCount(2);
    VST->setRootIsDecorated(false);
    VST->setIndentation(0);
    VST->setUniformRowHeights(true);
    VST->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are selected one by one instead of whole rows, which fits the editing of single cells.
    VST->setSelectionBehavior(QAbstractItemView::SelectItems);
    VST->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    VST->header()->setFixedHeight(20);
    VST->header()->setStretchLastSection(true);
    VST->header()->setSectionsMovable(false);
    VST->header()->resizeSection(TPropertyEditLink::DateColumn, 70);
    VST->header()->resizeSection(TPropertyEditLink::TextColumn, 279);
    // A view does not own its delegate, so the tree is made its parent and deletes it.
    m_link = new TPropertyEditLink(VST);
    VST->setItemDelegate(m_link);
    // Any cell is edited as soon as it has the focus.
    VST->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked
        | QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);

    auto button = [this](const char* name, const QString& caption, QRect geometry) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(geometry);
        // Enter belongs to the editors: no button is pressed by it.
        b->setAutoDefault(false);
        return b;
    };
    btAdd = button("btAdd", tr("&Add"), {371, 62, 98, 25});
    btDelete = button("btDelete", tr("&Delete"), {371, 91, 98, 25});
    btOK = button("btOK", tr("OK"), {237, 273, 75, 25});
    btCancel = button("btCancel", tr("Cancel"), {316, 273, 75, 25});
    btHelp = button("btHelp", tr("&Help"), {395, 273, 75, 25});
    chkbDefault = new QCheckBox(tr("Use as my default dates"), this);
    chkbDefault->setObjectName(QStringLiteral("chkbDefault"));
    chkbDefault->setGeometry(12, 276, 193, 21);

    connect(btAdd, &QPushButton::clicked, this, &TfrmDateEdit::btAddClick);
    connect(btDelete, &QPushButton::clicked, this, &TfrmDateEdit::btDeleteClick);
    connect(btOK, &QPushButton::clicked, this, &TfrmDateEdit::btOKClick);
    connect(btCancel, &QPushButton::clicked, this, &TfrmDateEdit::reject);
    connect(btHelp, &QPushButton::clicked, this, &TfrmDateEdit::btHelpClick);
    connect(VST, &QTreeWidget::currentItemChanged, this, [this] { updateDeleteButton(); });
    connect(m_link, &TPropertyEditLink::DateEditEnded, this, &TfrmDateEdit::dateEditEnded);

    setTabOrder(btAdd, btDelete);
    setTabOrder(btDelete, VST);
    btAdd->setFocus();

    // Attached before applyHeader, which asks for the language source of this form.
    TLanguageSource::Attach(this);
    applyHeader();
    updateDeleteButton();
}

void TfrmDateEdit::applyHeader()
{
    // Both captions sit in one text separated by a semicolon. A translation without one puts
    // everything in the first column and leaves the second caption empty.
    QString captions = tr("Date;Text");
    if (const TLanguageSource* source = TLanguageSource::Of(this)) {
        const QString translated = source->GetText(QStringLiteral("TxtHeader"));
        if (!translated.isEmpty())
            captions = translated;
    }
    VST->setHeaderLabels({captions.section(u';', 0, 0), captions.section(u';', 1, 1)});
}

void TfrmDateEdit::LoadDates(const QString& fileName)
{
    // Without a file name the check box is hidden, and SaveDates then ignores its state.
    chkbDefault->setHidden(fileName.isEmpty());
    m_table.Load(fileName);
    fillTree(m_table.Entries());
}

// The open cell is committed first, because listedEntries reads the tree alone. The tree is
// refilled from the table after the save; if Save throws, that step is skipped and the list stays
// as the user left it.
void TfrmDateEdit::SaveDates()
{
    m_link->EndEdit();
    m_table.Entries() = listedEntries();
    // isHidden tells whether the box itself was hidden. isVisible would also be false whenever the
    // dialog is not on screen.
    const bool copyAsDefault = !chkbDefault->isHidden() && chkbDefault->isChecked();
    m_table.Save(copyAsDefault);
    fillTree(m_table.Entries());
}

QTreeWidgetItem* TfrmDateEdit::addItem(const TDateEntry& entry)
{
    auto* item = new QTreeWidgetItem(VST);
    const QDate day = pickerDay(entry.Month, entry.Day);
    item->setData(TPropertyEditLink::DateColumn, TPropertyEditLink::MonthDayRole, day);
    // Type and Style are not shown in any column; they travel in item roles so that listedEntries
    // can hand them back unchanged.
    item->setData(TPropertyEditLink::DateColumn, TPropertyEditLink::TypeRole, entry.Type);
    item->setData(TPropertyEditLink::DateColumn, TPropertyEditLink::StyleRole, entry.Style);
    item->setText(TPropertyEditLink::DateColumn, day.toString(DayFormat));
    item->setText(TPropertyEditLink::TextColumn, toMemoText(entry.Text));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    return item;
}

// Rebuilds every item, so pointers to earlier items are invalid afterwards. The open editor is
// cancelled because its cell is about to vanish; callers that want its content must call EndEdit
// first.
void TfrmDateEdit::fillTree(const std::vector<TDateEntry>& entries)
{
    m_link->CancelEdit();
    VST->clear();
    for (const TDateEntry& entry : entries)
        addItem(entry);
    updateDeleteButton();
}

std::vector<TDateEntry> TfrmDateEdit::listedEntries() const
{
    std::vector<TDateEntry> entries;
    for (int i = 0; i < VST->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = VST->topLevelItem(i);
        const QDate day
            = item->data(TPropertyEditLink::DateColumn, TPropertyEditLink::MonthDayRole).toDate();
        TDateEntry entry;
        entry.Month = day.month();
        entry.Day = day.day();
        entry.Type = item->data(TPropertyEditLink::DateColumn, TPropertyEditLink::TypeRole).toInt();
        entry.Style
            = item->data(TPropertyEditLink::DateColumn, TPropertyEditLink::StyleRole).toByteArray();
        // The line ends are turned back to CR LF, reversing what addItem did for the memo.
        entry.Text = toStoredText(item->text(TPropertyEditLink::TextColumn));
        entries.push_back(std::move(entry));
    }
    return entries;
}

void TfrmDateEdit::sortList()
{
    std::vector<TDateEntry> entries = listedEntries();
    // A stable sort keeps entries with the same key in the order they had in the list.
    std::stable_sort(entries.begin(), entries.end(),
        [](const TDateEntry& a, const TDateEntry& b) { return DateKey(a) < DateKey(b); });
    fillTree(entries);
}

void TfrmDateEdit::updateDeleteButton()
{
    btDelete->setEnabled(VST->currentItem() != nullptr);
}

void TfrmDateEdit::editCell(QTreeWidgetItem* item, int column)
{
    // The new focus opens the cell asked for, not the one focusing would open by itself.
    const QAbstractItemView::EditTriggers triggers = VST->editTriggers();
    // The tree opens a cell whenever the current one changes, so the triggers are off while the
    // current item is set. They are put back before the focus and the explicit editItem.
    VST->setEditTriggers(QAbstractItemView::NoEditTriggers);
    VST->setCurrentItem(item, column);
    VST->setEditTriggers(triggers);
    VST->setFocus();
    VST->editItem(item, column);
}

void TfrmDateEdit::btAddClick()
{
    // EndEdit has to precede sortList, whose refill would discard an open edit. Sorting comes
    // before the new entry is added, so the new line stands at the end of the list while it is
    // filled in.
    m_link->EndEdit();
    sortList();
    TDateEntry entry;
    const QDate today = QDate::currentDate();
    entry.Month = today.month();
    entry.Day = today.day();
    QTreeWidgetItem* item = addItem(entry);
    editCell(item, TPropertyEditLink::DateColumn);
}

void TfrmDateEdit::btDeleteClick()
{
    m_link->CancelEdit();
    QTreeWidgetItem* item = VST->currentItem();
    if (!item)
        return;
    const int row = VST->indexOfTopLevelItem(item);
    // currentColumn is -1 when there is no current cell; the first column is then used.
    const int column = std::max(0, VST->currentColumn());
    const QAbstractItemView::EditTriggers triggers = VST->editTriggers();
    // Taking the item away makes a neighbour current, which would open its editor in the middle of
    // the removal.
    VST->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // takeTopLevelItem hands the item over to the caller, which must delete it.
    delete VST->takeTopLevelItem(row);
    VST->setEditTriggers(triggers);
    // The cell that moved up into the gap is opened next. Deleting row 1 of five opens the new row
    // 1; deleting the last, row 4, leaves four and opens row 3.
    const int count = VST->topLevelItemCount();
    if (count > 0)
        editCell(VST->topLevelItem(std::min(row, count - 1)), column);
    else
        VST->setCurrentItem(nullptr);
    updateDeleteButton();
}

void TfrmDateEdit::btOKClick()
{
    // Set up before the save, because its Failure() is asked for the reason once the save has gone
    // wrong.
    const WriteFailureWatch failures;
    try {
        SaveDates();
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Dates: ") + QString::fromStdString(e.what()));
        const TLanguageSource* source = TLanguageSource::Of(this);
        const QString message
            = source ? source->GetText(QStringLiteral("MsgSaveError")) : QString();
        MessageDlgW(WithWriteFailureReason(
                        message.isEmpty() ? tr("The special dates could not be saved.") : message,
                        failures.Failure()),
            mtError, mbOK);
        return; // the list stays open, so nothing typed is lost
    }
    accept();
}

void TfrmDateEdit::btHelpClick()
{
    ShowHelp(QStringLiteral("dateedit"));
}

void TfrmDateEdit::dateEditEnded(const QModelIndex& index)
{
    // A new day without text goes on to its text, once the picker has closed.
    const QPersistentModelIndex day(index);
    QMetaObject::invokeMethod(
        this,
        [this, day] {
            if (!day.isValid())
                return;
            QTreeWidgetItem* item = VST->topLevelItem(day.row());
            if (item && item->text(TPropertyEditLink::TextColumn).isEmpty())
                editCell(item, TPropertyEditLink::TextColumn);
        },
        Qt::QueuedConnection);
}

void TfrmDateEdit::keyPressEvent(QKeyEvent* event)
{
    if (!HandleDialogKey(*this, event, btHelp))
        QDialog::keyPressEvent(event);
}

void TfrmDateEdit::done(int result)
{
    // Both OK and Cancel end here. After OK the open cell has already been committed by SaveDates,
    // so this drops an edit just when the dialog is left without saving.
    m_link->CancelEdit();
    QDialog::done(result);
}

// Returns true only if the dialog was closed by OK after a successful save. A list that cannot be
// loaded is reported in a message, and the dialog is not shown at all.
bool EditDates(const QString& fileName, QWidget* parent)
{
    bool saved = false;
    {
        TfrmDateEdit form(parent);
        try {
            form.LoadDates(fileName);
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("Dates: ") + QString::fromStdString(e.what()));
            MessageDlgW(QString::fromStdString(e.what()), mtError, mbOK);
            return false;
        }
        saved = form.exec() == QDialog::Accepted;
    }
    // The inner block has destroyed the form by now, so the events handled here include the
    // repainting of what it covered.
    QCoreApplication::processEvents();
    return saved;
}

} // namespace albumen
