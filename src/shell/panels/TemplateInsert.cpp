/*
 * Turns a template, the current double page and the user's choices into an auto-fill request.
 * ShowTemplateInsert reads the page state from the editor and runs the dialog, whose constructor
 * asks TemplateInsertOffer for the modes and range items to show. UpdateControls keeps the enabled
 * state in step with the chosen mode. On OK the list indexes go through TemplateInsertRequest,
 * whose arithmetic relies on the order in which the offer built the range items, so the two
 * functions must change together.
 */
#include "shell/panels/TemplateInsert.h"

#include "controls/templates/TemplateCategories.h"
#include "document/pages/FBDoublePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/ui/Language.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace albumen {

// The range modes take their pages from the two limit lists; the other modes use a page number of
// the current double page.
bool IsRangeMode(int mode)
{
    return mode == 2 || mode == 4 || mode == 6;
}

TTemplateInsertOffer TemplateInsertOffer(bool singlePageTemplate, const QString& templateType,
    int projectLayout, int doublePageKind, int pageCount, const QString& limitText,
    bool rightToLeft)
{
    TTemplateInsertOffer offer;
    // Part 0 is the word put before each number and part 1 the closing item. value() yields an
    // empty string for a missing part instead of reading past the list.
    const QStringList limit = limitText.split(QLatin1Char(';'));
    if (singlePageTemplate) {
        // The order of the tests matters: layout 2 and above wins over the page kind, and the
        // cover is tested before layout 1, so covers offer nothing in layouts 0 and 1. In layout 0
        // a first page read left to right offers the right page (1, 2), read right to left the
        // left page (0, 2); the last page is the mirror case.
        if (projectLayout >= 2)
            offer.Modes = {5, 6};
        else if (doublePageKind == dpMiddle)
            offer.Modes = {0, 1, 2};
        else if (doublePageKind == dpCover)
            offer.Modes = {};
        else if (projectLayout == 1)
            offer.Modes = {5, 2};
        else if ((doublePageKind == dpFirst) != rightToLeft)
            offer.Modes = {1, 2};
        else
            offer.Modes = {0, 2};
        offer.Chosen = offer.Modes.isEmpty() ? -1 : 0;
        // Index i stands for page i + 1. With 20 pages there are 19 numbered items, and the
        // closing item at index 19 is page 20.
        for (int n = 1; n <= pageCount - 1; ++n)
            offer.Items << limit.value(0) + QLatin1Char(' ') + QString::number(n);
        offer.Items << limit.value(1);
        offer.HideMirror = templateType == QStringLiteral("layout");
    } else {
        offer.Modes = doublePageKind == dpMiddle ? QList<int>{3, 4} : QList<int>{4};
        // With both modes on offer none is preselected, which keeps OK disabled until the user
        // picks one.
        offer.Chosen = offer.Modes.size() == 1 ? 0 : -1;
        // Double pages are listed by their even page number. With 20 pages the last item is 18 at
        // index 8, which the request turns back with 2 * (8 + 1). With three pages or fewer the
        // list stays empty.
        for (int n = 2; n < pageCount - 1; n += 2)
            offer.Items << limit.value(0) + QLatin1Char(' ') + QString::number(n);
        offer.DoublePage = true;
        offer.HideMirror = true;
    }
    return offer;
}

TZTAutoFillData TemplateInsertRequest(int mode, int from, int to, int leftPage, int rightPage,
    int skip, bool mirrorH, bool mirrorV, const TZTTemplate& entry)
{
    TZTAutoFillData request;
    switch (mode) {
    case 0:
    case 3:
    case 5:
        request.FirstPage = request.LastPage = leftPage;
        break;
    case 1:
        request.FirstPage = request.LastPage = rightPage;
        break;
    case 2:
    case 6:
        request.FirstPage = from + 1;
        request.LastPage = to + 1;
        break;
    case 4:
        request.FirstPage = 2 * (from + 1);
        request.LastPage = 2 * (to + 1);
        break;
    // An unknown mode, such as -1 for no selection, leaves both page numbers as the request was
    // constructed.
    default:
        break;
    }
    request.DoublePageSteps = mode == 3 || mode == 4;
    // A combo box without a selection reports -1, which would wrap to 255 in the unsigned byte.
    request.Side = std::uint8_t(skip < 0 ? 0 : skip);
    // Bit 0 is horizontal and bit 1 vertical mirroring, so both together give 3.
    request.Mirror = std::uint8_t((mirrorH ? 1 : 0) | (mirrorV ? 2 : 0));
    if (entry.TemplateType == QStringLiteral("layout"))
        request.Layouts = QStringList{entry.FileName};
    else if (entry.TemplateType == QStringLiteral("background"))
        request.Backgrounds = QStringList{entry.FileName};
    request.Fit = 0;
    request.ProgressBy = 1;
    return request;
}

// The template is held by reference until OK builds the request, so the entry must outlive the
// dialog.
TfrmTemplateInsert::TfrmTemplateInsert(QWidget* parent, const QString& caption,
    const TZTTemplate& entry, int projectLayout, int doublePageKind, int pageCount, int leftPage,
    int rightPage, bool rightToLeft)
    : QDialog(parent),
      m_entry(entry),
      m_leftPage(leftPage),
      m_rightPage(rightPage)
{
    setObjectName(QStringLiteral("frmTemplateInsert"));
    auto* grid = new QGridLayout(this);
    auto named = [this](auto* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    labCaption = named(new QLabel(this), "labCaption");
    QFont bold = labCaption->font();
    bold.setBold(true);
    labCaption->setFont(bold);
    grid->addWidget(labCaption, 0, 0, 1, 3);
    auto row
        = [&](QLabel*& label, const char* labelName, QComboBox*& combo, const char* name, int at) {
              label = named(new QLabel(this), labelName);
              combo = named(new QComboBox(this), name);
              grid->addWidget(label, at, 0);
              grid->addWidget(combo, at, 1, 1, 2);
              label->setBuddy(combo);
          };
    QLabel* labType = nullptr;
    row(labType, "labType", cbType, "cbType", 1);
    row(labLimitFrom, "labLimitFrom", cbLimitFrom, "cbLimitFrom", 2);
    row(labLimitTo, "labLimitTo", cbLimitTo, "cbLimitTo", 3);
    row(labSkip, "labSkip", cbSkip, "cbSkip", 4);
    labMirror = named(new QLabel(this), "labMirror");
    chkbMirrorH = named(new QCheckBox(this), "chkbMirrorH");
    chkbMirrorV = named(new QCheckBox(this), "chkbMirrorV");
    grid->addWidget(labMirror, 5, 0);
    grid->addWidget(chkbMirrorH, 5, 1);
    grid->addWidget(chkbMirrorV, 5, 2);
    auto* panBottom = named(new QWidget(this), "panBottom");
    auto* buttons = new QHBoxLayout(panBottom);
    btHelp = named(new QPushButton(panBottom), "btHelp");
    btOK = named(new QPushButton(panBottom), "btOK");
    btCancel = named(new QPushButton(panBottom), "btCancel");
    buttons->addWidget(btHelp);
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    btOK->setDefault(true);
    grid->addWidget(panBottom, 6, 0, 1, 3);
    grid->setRowStretch(6, 1);

    // The language source is needed by the text lookups below, so it is attached before the offer
    // is built and the lists are filled.
    LNGSource = TLanguageSource::Attach(this);
    setWindowTitle(caption);
    m_offer = TemplateInsertOffer(entry.SinglePage, entry.TemplateType, projectLayout,
        doublePageKind, pageCount, LNGSource->GetText(QStringLiteral("TxtLimit")), rightToLeft);
    const TTemplateInsertOffer& offer = m_offer;
    cbSkip->addItems(LNGSource->GetText(QStringLiteral("TxtSkip")).split(QLatin1Char(';')));
    cbSkip->setCurrentIndex(0);
    const QStringList types = LNGSource->GetText(QStringLiteral("TxtType")).split(QLatin1Char(';'));
    // The mode travels as item data because the row number differs from it: for modes {5, 2} the
    // second row is mode 2.
    for (int mode : offer.Modes)
        cbType->addItem(types.value(mode), mode);
    cbType->setCurrentIndex(offer.Chosen);
    cbLimitFrom->addItems(offer.Items);
    cbLimitTo->addItems(offer.Items);
    cbLimitFrom->setCurrentIndex(offer.Items.isEmpty() ? -1 : 0);
    cbLimitTo->setCurrentIndex(int(offer.Items.size()) - 1);
    const bool hideSkip = offer.DoublePage;
    labSkip->setVisible(!hideSkip);
    cbSkip->setVisible(!hideSkip);
    labMirror->setVisible(!offer.HideMirror);
    chkbMirrorH->setVisible(!offer.HideMirror);
    chkbMirrorV->setVisible(!offer.HideMirror);

    connect(btOK, &QPushButton::clicked, this, &TfrmTemplateInsert::btOKClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(
        btHelp, &QPushButton::clicked, this, [] { ShowHelp(QStringLiteral("inserttemplate")); });
    // Connected only after the lists are filled, so filling them does not run DialogChange;
    // UpdateControls is called once by hand instead.
    for (QComboBox* combo : {cbType, cbLimitFrom, cbLimitTo, cbSkip})
        connect(
            combo, &QComboBox::currentIndexChanged, this, [this, combo] { DialogChange(combo); });
    UpdateControls();
    // Measured last, when the hidden rows no longer count towards the size hint.
    setFixedSize(sizeHint().expandedTo(QSize(352, 0)));
}

int TfrmTemplateInsert::mode() const
{
    return cbType->currentIndex() < 0 ? -1 : cbType->currentData().toInt();
}

void TfrmTemplateInsert::DialogChange(QObject* sender)
{
    // A start behind the end is exchanged rather than refused: 5 to 3 becomes 3 to 5.
    if ((sender == cbLimitFrom || sender == cbLimitTo)
        && cbLimitTo->currentIndex() < cbLimitFrom->currentIndex()) {
        const int from = cbLimitFrom->currentIndex();
        const int to = cbLimitTo->currentIndex();
        // Without the blockers the first change would re-enter DialogChange while the pair is only
        // half exchanged.
        const QSignalBlocker a(cbLimitFrom), b(cbLimitTo);
        cbLimitFrom->setCurrentIndex(to);
        cbLimitTo->setCurrentIndex(from);
    }
    UpdateControls();
}

void TfrmTemplateInsert::UpdateControls()
{
    const int m = mode();
    const bool range = IsRangeMode(m);
    for (QWidget* widget : std::initializer_list<QWidget*>{
             labLimitFrom, cbLimitFrom, labLimitTo, cbLimitTo, labSkip, cbSkip})
        widget->setEnabled(range);
    // A book too short for any range item must not request page 0.
    btOK->setEnabled(m >= 0 && (!range || cbLimitFrom->count() > 0));
    for (QWidget* widget : std::initializer_list<QWidget*>{labMirror, chkbMirrorH, chkbMirrorV})
        widget->setEnabled(m >= 0);
}

void TfrmTemplateInsert::btOKClick()
{
    if (!btOK->isEnabled())
        return;
    // Hidden controls count as unset. isHidden() asks for the control's own flag, whereas
    // isVisible() would also be false whenever the dialog itself is not on screen.
    m_request
        = TemplateInsertRequest(mode(), cbLimitFrom->currentIndex(), cbLimitTo->currentIndex(),
            m_leftPage, m_rightPage, !cbSkip->isHidden() ? cbSkip->currentIndex() : 0,
            !chkbMirrorH->isHidden() && chkbMirrorH->isChecked(),
            !chkbMirrorV->isHidden() && chkbMirrorV->isChecked(), m_entry);
    accept();
}

void TfrmTemplateInsert::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        btHelp->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool ShowTemplateInsert(
    TFBEdit& edit, const QString& caption, const TZTTemplate& entry, TZTAutoFillData& request)
{
    const TFBDoublePage* page = edit.GetCurrentDoublePage();
    if (!page)
        return false;
    // A book read from right to left numbers the facing pages of a double page from the
    // right: the page shown on the left is the later one.
    const bool swapped = edit.RightToLeft() && page->Kind == dpMiddle && page->SinglePage == 0;
    // The two page numbers change places for a swapped book, so mode 0 still fills the page seen
    // on the left.
    TfrmTemplateInsert dialog(nullptr, caption, entry, edit.BookFormat.ProjectLayout, page->Kind,
        edit.GetPageCount(), page->GetPageNumber(swapped), page->GetPageNumber(!swapped),
        edit.RightToLeft());
    // On cancel the caller's request stays untouched.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    request = dialog.Request();
    return true;
}

} // namespace albumen
