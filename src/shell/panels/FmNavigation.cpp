/*
 * Runs the bar for moving through a book and changing its double pages, with the page strip below
 * the tool bar. The constructor builds the widgets, Initialize adds the popup menu and, once there
 * is a document, the strip, and ProjectLoaded fits the bar to the book and its style. Clicks on
 * buttons, box and menu items meet in ButtonClick, which turns the sender's tag into a code for
 * the main window or handles it here. PageChanged is the way back: it reads the document and sets
 * the label, the box and the enabled states of buttons and menu items together.
 */
#include "shell/panels/FmNavigation.h"

#include "controls/ComponentTag.h"
#include "controls/ImageList.h"
#include "controls/ImageListLoading.h"
#include "controls/PopupMenus.h"
#include "controls/ZTMenu.h"
#include "controls/ZTToolBar.h"
#include "controls/ZTToolButton.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/ReadingCaption.h"
#include "document/workspace/FBEdit.h"
#include "document/workspace/FBPageStrip.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/text/Format.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/ZTCommonUtilities.h"
#include "shell/main/MainWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace albumen {

namespace {

constexpr int kStripHeight = 97;

// PopupShow, PageChanged and ButtonClick expect the tags 256 to 264 in the order of these rows,
// separators not counted, and 512 for the strip item, so a row added in between needs those
// numbers checked. The image numbers are those of the matching tool buttons.
const std::vector<TZTPopupItem>& navigationPopupTable()
{
    static const std::vector<TZTPopupItem> table = {
        {256, 0, 0, 0}, {256, 0, 1, 0}, {256, 0, 2, 0}, {256, 0, 3, 0},
        {256, kPopupSeparator, -1, 0}, {256, 0, 6, 0}, {256, 0, 7, 0},
        {256, kPopupSeparator, -1, 0}, {256, 0, 4, 0}, {256, 0, 5, 0},
        {256, kPopupSeparator, -1, 0}, {256, 0, -1, 0}, // check the double page
        {512, kPopupChecked, -1, 0}, // show the page strip
    };
    return table;
}

// Reads the number before the first blank: "24 pages" gives 24. An entry that starts with anything
// but a number gives 0 and so matches no real page count.
int countOf(const QString& entry)
{
    return entry.trimmed().section(u' ', 0, 0).toInt();
}

} // namespace

// The bits stay with the buttons, and right to left changes what sets them. On the cover with just
// adding allowed, left to right gives 4 + 8 + 64 = 76 (next, last, add) and right to left gives 1
// + 2 + 64 = 67 (first, previous, add). The two move permissions cross over in the same way.
int NavigationEnableSet(bool open, int kind, bool moveLeftAllowed, bool moveRightAllowed,
    bool addAllowed, bool deleteAllowed, bool rightToLeft)
{
    // Bit values 2 ... 256 of the enable set, as bits 1 ... 8 of the button state.
    constexpr int first = 1, previous = 2, next = 4, last = 8;
    constexpr int left = 16, right = 32, add = 64, remove = 128;
    int set = 0;
    if (!open)
        return 0;
    const bool notFirst = kind != dpCover;
    const bool notLast = kind != dpLast;
    if (!rightToLeft) {
        if (notFirst)
            set |= first | previous;
        if (notLast)
            set |= next | last;
        if (moveLeftAllowed)
            set |= left;
        if (moveRightAllowed)
            set |= right;
    } else {
        // The book runs from right to left: its start lies under "last" and "next".
        if (notFirst)
            set |= last | next;
        if (notLast)
            set |= previous | first;
        if (moveLeftAllowed)
            set |= right;
        if (moveRightAllowed)
            set |= left;
    }
    if (addAllowed)
        set |= add;
    if (deleteAllowed)
        set |= remove;
    return set;
}

// -- page-count box ---------------------------------------------------------------------------

TPageCountBox::TPageCountBox(QWidget* parent) : QComboBox(parent)
{
}

// Opens the list at the first entry that is not below the book's count: with 24, 32 and 40 listed
// and 28 pages in the book, 32 is preselected. This counts on rising entries; when the book
// exceeds them all, the selection stays as it was.
void TPageCountBox::showPopup()
{
    for (int i = 0; i < count(); ++i)
        if (countOf(itemText(i)) >= CurrentCount) {
            // This does not emit activated, so preselecting an entry does not start a change of
            // the page count.
            setCurrentIndex(i);
            break;
        }
    QComboBox::showPopup();
}

void TPageCountBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The edit part shows the book's count even when it is not one of the entries.
    option.currentText = CurrentCount > 0 ? QString::number(CurrentCount) : QString();
    setProperty("shownText", option.currentText);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

// -- the frame ----------------------------------------------------------------------------------

TfmNavigation::TfmNavigation(QWidget* parent) : QFrame(parent)
{
    images_ = CreateImageList(16, 16);
    disabledImages_ = CreateImageList(16, 16);
    LoadImageLists(images_.get(), disabledImages_.get(), QStringLiteral("ZT_IL_NAVI"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ToolBar = CreateToolBar(
        this, QStringLiteral("ToolBar"), QSize(23, 22), images_.get(), disabledImages_.get());
    column->addWidget(ToolBar);
    StripArea = new QWidget(this);
    StripArea->setObjectName(QStringLiteral("StripArea"));
    column->addWidget(StripArea, 1);

    // The tag is the command's number, the image its place in the image list, and the two part
    // from tbMoveLeft on: tag 4 shows image 6, while tag 6 shows image 4.
    auto button = [this](const char* name, int tag, int image) {
        TZTToolButton* b = AddToolButton(ToolBar, QLatin1String(name), image);
        SetComponentTag(b, tag);
        connect(b, &QToolButton::clicked, this, [this, b] { ButtonClick(b); });
        return b;
    };
    tbFirst = button("tbFirst", 0, 0);
    tbPrev = button("tbPrev", 1, 1);
    lab3DPage = new QLabel(ToolBar);
    lab3DPage->setObjectName(QStringLiteral("lab3DPage"));
    lab3DPage->setAlignment(Qt::AlignCenter);
    lab3DPage->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    lab3DPage->resize(0, 22);
    AddToolItem(ToolBar, lab3DPage);
    tbNext = button("tbNext", 2, 2);
    tbLast = button("tbLast", 3, 3);
    AddToolDivider(ToolBar, QStringLiteral("tbSep1"));
    tbMoveLeft = button("tbMoveLeft", 4, 6);
    tbMoveRight = button("tbMoveRight", 5, 7);
    AddToolDivider(ToolBar, QStringLiteral("tbSep2"));
    tbAdd = button("tbAdd", 6, 4);
    tbDelete = button("tbDelete", 7, 5);
    lab3DPages = new QLabel(ToolBar);
    lab3DPages->setObjectName(QStringLiteral("lab3DPages"));
    lab3DPages->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lab3DPages->setContentsMargins(8, 0, 4, 0);
    AddToolItem(ToolBar, lab3DPages);
    cbPages = new TPageCountBox(ToolBar);
    cbPages->setObjectName(QStringLiteral("cbPages"));
    SetComponentTag(cbPages, 8);
    cbPages->setMinimumWidth(70);
    cbPages->setEnabled(false);
    // activated comes from a choice by the user, so the setCurrentIndex calls in showPopup and
    // PageChanged do not lead to SetListedPageCount.
    connect(cbPages, &QComboBox::activated, this, [this] { ButtonClick(cbPages); });
    cbPages->resize(70, 21);
    AddToolItem(ToolBar, cbPages);
    TZTToolButton* options = button("tbOptions", -1, 8);
    options->SetAlignRight(true);
    tbOptions = options;
    tbOptions->setPopupMode(QToolButton::InstantPopup);

    // The book runs the other way right to left: "first" shows the last double page.
    TLanguageSource::SetReadingPartners(tbFirst, tbLast);
    TLanguageSource::SetReadingPartners(tbPrev, tbNext);
    language_ = new TLanguageSource(this);
    language_->SetSectionName(QStringLiteral("fmNavigation"));
    language_->SetReadLanguageFromIni(true);
    language_->Loaded();
    AdjustFontsForLanguage(language_->Language(), {lab3DPage, lab3DPages}, 3);
    lab3DPages->setText(text(QStringLiteral("TxtPages")));
    lab3DPages->resize(lab3DPages->sizeHint().width(), 22);
    // The caption of the double page takes the room the buttons leave.
    FillToolBarGap(ToolBar, lab3DPage);
    updateHeight();
}

TfmNavigation::~TfmNavigation() = default;

// Asks the main window anew on each call. A document without an open book is returned as well, so
// callers have to test NoBook in addition to null.
TFBEdit* TfmNavigation::document() const
{
    TfrmMain* main = MainForm();
    return main ? main->Document() : nullptr;
}

QString TfmNavigation::text(const QString& key) const
{
    return language_ ? language_->GetText(key) : QString();
}

void TfmNavigation::Initialize(bool loadSettings)
{
    if (ReadConfigValue(QStringLiteral("button_add"), QStringLiteral("gui")) == u"0")
        tbAdd->setVisible(false);
    if (ReadConfigValue(QStringLiteral("button_del"), QStringLiteral("gui")) == u"0")
        tbDelete->setVisible(false);
    // The strip is made once and needs a document. A call that comes too early leaves Strip null,
    // and a later one can still create it.
    if (!Strip && document()) {
        // The strip shows the double pages and registers itself with the document.
        Strip = new TFBDoublePagePreview(StripArea, document());
        auto* holder = new QVBoxLayout(StripArea);
        holder->setContentsMargins(0, 0, 0, 0);
        holder->addWidget(Strip);
        Strip->OnNavigate = [this](int index) {
            if (TFBEdit* doc = document(); doc && !doc->NoBook)
                doc->Navigate(index, false);
        };
        Strip->OnWarningClick = [this](int index) {
            TFBEdit* doc = document();
            if (!doc || doc->NoBook || index != doc->CurrentIndex)
                return false;
            const TFBDoublePage* page = doc->GetCurrentDoublePage();
            TfrmMain* main = MainForm();
            if (!page || !page->HasWarnings(48) || !main || !main->RunCheck)
                return false;
            return main->RunCheck(3);
        };
        Strip->IsReadOnly = [this] { return PreviewReadOnly(); };
        Strip->OnPopup = [this](int, QPoint global) {
            PopupShow(false);
            // Holds back aboutToShow, whose handler would call PopupShow(true) and replace the
            // page commands chosen above with the item of the options button.
            Popup->blockSignals(true);
            Popup->exec(global);
            Popup->blockSignals(false);
        };
    }
    buildPopup();
    // From the settings, "1" shows the strip and whatever else is read hides it; without settings
    // it is shown.
    if (loadSettings)
        SetStripVisible(ReadUserIniString(QStringLiteral("navigation"), QStringLiteral("pages"))
            == QStringLiteral("1"));
    else
        SetStripVisible(true);
    PageChanged();
}

// Builds a new menu for the current language and reading direction. Its items do not yet carry the
// states of the current page, which is why Initialize and LanguageChanged both call PageChanged
// afterwards.
void TfmNavigation::buildPopup()
{
    delete Popup;
    Popup = new QMenu(this);
    Popup->setObjectName(QStringLiteral("Popup"));
    Popup->setLayoutDirection(RightToLeftLayout() ? Qt::RightToLeft : Qt::LeftToRight);
    BuildPopupMenu(Popup, navigationPopupTable(), text(QStringLiteral("TxtPopup")),
        [this](QObject* sender) { ButtonClick(sender); });
    ApplyPopupImages(Popup, images_.get());
    if (language_ && language_->IsRightToLeftLanguage()) {
        // The items go where their buttons go (the window's Edit menu handler exchanges the
        // directions), so they name what they do as the buttons' hints do.
        for (const auto& [a, b] : {std::pair{256, 259}, std::pair{257, 258}})
            if (QAction* one = FindPopupItem(Popup, a), *other = FindPopupItem(Popup, b);
                one && other)
                SwapCaptions(one, other);
    }
    SetPopupItemsChecked(Popup, 512, stripVisible_);
    HookRunTimeMenu(Popup);
    tbOptions->setMenu(Popup);
    // The strip's context menu sets its items itself; any other showing drops from the button.
    connect(Popup, &QMenu::aboutToShow, this, [this] { PopupShow(true); });
    StripArea->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(StripArea, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupShow(false);
        Popup->blockSignals(true);
        Popup->exec(StripArea->mapToGlobal(at));
        Popup->blockSignals(false);
    });
}

// One menu serves two places: the options button shows group 512 with the strip switch, the
// context menu shows group 256 with the page commands. Items that do not fit are hidden, not
// removed.
void TfmNavigation::PopupShow(bool fromOptions)
{
    const int group = fromOptions ? 512 : 256;
    TFBEdit* doc = document();
    const TFBDoublePage* page = doc && !doc->NoBook ? doc->GetCurrentDoublePage() : nullptr;
    TZTPopupItemArray items;
    CollectPopupItems(Popup, -1, items, 0);
    for (QAction* item : items) {
        if (item->isSeparator())
            continue;
        const int tag = ComponentTag(item);
        bool visible = (item->property(kGroupIndexProperty).toInt() << 8) == group;
        // isHidden tells the button's own flag. isVisible would also be false while the bar or its
        // window is off screen, and the commands would vanish.
        if (tag == 260 || tag == 261)
            visible = visible && !tbMoveLeft->isHidden();
        else if (tag == 262)
            visible = visible && !tbAdd->isHidden();
        else if (tag == 263)
            visible = visible && !tbDelete->isHidden();
        else if (tag == 264)
            visible = visible && page && page->HasWarnings(48);
        item->setVisible(visible);
    }
}

void TfmNavigation::SetStripVisible(bool visible)
{
    stripVisible_ = visible;
    StripArea->setVisible(visible);
    if (Popup)
        SetPopupItemsChecked(Popup, 512, visible);
    updateHeight();
}

// Fixes the height so that a layout cannot stretch the bar. The temporary scroll bar supplies the
// height of the current style: a tool bar of 26 and a scroll bar of 16 pixels make 26 + 16 + 97 =
// 139 with the strip shown.
void TfmNavigation::updateHeight()
{
    int height = ToolBar->height();
    if (stripVisible_)
        height += QScrollBar(Qt::Horizontal).sizeHint().height() + kStripHeight;
    setFixedHeight(height);
}

bool TfmNavigation::PreviewReadOnly() const
{
    const TFBEdit* doc = document();
    return !doc || doc->NoBook;
}

// Serves an opened and a closed book alike. Without a book the list is empty, the box is disabled
// and hidden() answers false, so the move buttons, the page box and the bar itself are shown.
void TfmNavigation::ProjectLoaded()
{
    TFBEdit* doc = document();
    const bool open = doc && !doc->NoBook;
    cbPages->clear();
    if (open) {
        const QString pattern = text(QStringLiteral("TxtPageCount"));
        // The entries keep the document's order, because SetListedPageCount uses an entry's index
        // to look up AllowedPageCounts again.
        for (const QString& count : doc->AllowedPageCounts) {
            QString caption = pattern.isEmpty() ? count.trimmed() : pattern;
            caption.replace(QStringLiteral("%s"), count.trimmed());
            cbPages->addItem(caption);
        }
        cbPages->CurrentCount = doc->GetPageCount();
    }
    cbPages->setEnabled(open);
    const auto hidden = [doc, open](const char* key) {
        return open
            && doc->StyleValue(QStringLiteral("controls"), QString::fromLatin1(key))
            == QStringLiteral("1");
    };
    const bool move = !hidden("hidemove");
    tbMoveLeft->setVisible(move);
    tbMoveRight->setVisible(move);
    if (open) {
        // The book's style overrides the edition's buttons.
        const QString add = doc->StyleValue(QStringLiteral("controls"), QStringLiteral("hideadd"));
        const QString del = doc->StyleValue(QStringLiteral("controls"), QStringLiteral("hidedel"));
        if (!add.isEmpty())
            tbAdd->setVisible(add != u"1");
        if (!del.isEmpty())
            tbDelete->setVisible(del != u"1");
    }
    if (Strip)
        Strip->AllowReorder = !tbMoveLeft->isHidden();
    const bool pages = !hidden("hidepages");
    lab3DPages->setVisible(pages);
    cbPages->setVisible(pages);
    setVisible(!hidden("hidenavigation"));
    if (TfrmMain* main = MainForm()) {
        // The bar's own flag counts here, so the menus come out right even while the main window
        // is not yet on screen.
        const bool shown = !isHidden();
        main->mnuEditNavigate->menuAction()->setVisible(shown);
        main->mnuEditMove->menuAction()->setVisible(shown && !tbMoveLeft->isHidden());
        main->mnuEditPages->menuAction()->setVisible(shown && !cbPages->isHidden());
    }
    PageChanged();
}

// The order matters: the texts are loaded, the label is measured with its new font and text, and
// then the tool bar is arranged around the new width. PageChanged comes last to give the rebuilt
// menu its enabled states.
void TfmNavigation::LanguageChanged()
{
    if (language_)
        language_->Loaded();
    AdjustFontsForLanguage(language_->Language(), {lab3DPage, lab3DPages}, 3);
    lab3DPages->setText(text(QStringLiteral("TxtPages")));
    lab3DPages->resize(lab3DPages->sizeHint().width(), 22);
    ToolBar->ArrangeButtons();
    buildPopup();
    if (Strip)
        Strip->UpdateThumbs();
    PageChanged();
}

void TfmNavigation::SaveSettings()
{
    WriteUserIniValue(QStringLiteral("navigation"), QStringLiteral("pages"),
        stripVisible_ ? QStringLiteral("1") : QStringLiteral("0"));
}

void TfmNavigation::PageChanged()
{
    TFBEdit* doc = document();
    const bool open = doc && !doc->NoBook;
    const TFBDoublePage* page = open ? doc->GetCurrentDoublePage() : nullptr;
    if (open) {
        cbPages->CurrentCount = doc->GetPageCount();
        int index = 0;
        // A count that is not listed leaves the index at 0, yet the box still paints the true
        // CurrentCount.
        for (int i = 0; i < cbPages->count(); ++i)
            if (countOf(cbPages->itemText(i)) == cbPages->CurrentCount)
                index = i;
        if (cbPages->count() > 0)
            cbPages->setCurrentIndex(index);
        cbPages->update();
    }
    // The command numbers do not follow the parameters: 3 is asked for adding and 2 for deleting.
    // Without a page everything is disabled.
    buttonState_ = page ? NavigationEnableSet(true, page->Kind, doc->PageCommandEnabled(0),
                       doc->PageCommandEnabled(1), doc->PageCommandEnabled(3),
                       doc->PageCommandEnabled(2), RightToLeftLayout())
                        : 0;
    lab3DPage->setText(page ? GetReadingCaption(*page) : QString());
    QToolButton* buttons[]
        = {tbFirst, tbPrev, tbNext, tbLast, tbMoveLeft, tbMoveRight, tbAdd, tbDelete};
    // Position, bit and menu tag share the number i: a state of 76 = 4 + 8 + 64 enables i = 2, 3
    // and 6, which are next, last and add with the items 258, 259 and 262.
    for (int i = 0; i < 8; ++i) {
        buttons[i]->setEnabled(buttonState_ & (1 << i));
        if (Popup)
            EnablePopupItem(Popup, 256 + i, buttonState_ & (1 << i));
    }
}

void TfmNavigation::SetPageLabel(const QString& text)
{
    lab3DPage->setText(text);
}

QString TfmNavigation::ListedPagesText() const
{
    return cbPages->currentIndex() >= 0 ? cbPages->currentText() : QString();
}

void TfmNavigation::SetPagesEnabled(bool enabled)
{
    cbPages->setEnabled(enabled);
}

void TfmNavigation::ButtonClick(QObject* sender)
{
    if (sender == tbOptions)
        return;
    const int tag = ComponentTag(sender);
    TfrmMain* main = MainForm();
    if (sender == cbPages) {
        SetListedPageCount(cbPages->currentIndex());
        cbPages->update();
        return;
    }
    if (tag == 512) {
        SetStripVisible(!stripVisible_);
        return;
    }
    if (tag == 264) {
        TfrmMain* window = MainForm();
        if (window && window->RunCheck)
            window->RunCheck(3);
        return;
    }
    // Button tags 0 to 7 and menu tags 256 to 263 fold into the same codes 1 to 8: tbMoveLeft with
    // tag 4 and its menu item 260 both give 5. The 0 means that there is no command.
    int code = 0;
    if (tag >= 256 && tag <= 263)
        code = tag - 256 + 1;
    else if (tag >= 0 && tag <= 7)
        code = tag + 1;
    if (code == 0 || !main)
        return;
    // The handler is given this frame as sender, and the code is set just for the length of the
    // call, so that no old command is left behind.
    ButtonCode = code;
    main->mnuEditClick(this);
    ButtonCode = 0;
}

void TfmNavigation::MoveDoublePage(int from, int to)
{
    if (TFBEdit* doc = document()) {
        // The strip moves its thumb and, with its book flag, the double page.
        if (Strip && Strip->ThumbCount() == doc->DoublePageCount())
            Strip->MoveThumb(from, to, true);
        else
            doc->MoveDoublePages(from, to);
        if (to >= 0 && to < doc->DoublePageCount())
            doc->Navigate(to, true);
    }
}

// Asks the user and then sets the count at `index` of AllowedPageCounts. It ends with PageChanged
// on cancel too, because choosing an entry has already moved the box's selection, which must go
// back to the book's count.
void TfmNavigation::SetListedPageCount(int index)
{
    TFBEdit* doc = document();
    TfrmMain* main = MainForm();
    if (!doc || doc->NoBook || index < 0 || index >= doc->AllowedPageCounts.size()) {
        cbPages->update();
        return;
    }
    const int wanted = doc->AllowedPageCounts[index].trimmed().toInt();
    const int current = doc->GetPageCount();
    if (wanted > 0 && wanted != current) {
        const bool fewer = wanted < current;
        // The question is the bar's own and counts pages, as the listed counts do.
        const QString pattern
            = text(fewer ? QStringLiteral("MsgDeletePages") : QStringLiteral("MsgAddPages"));
        QString question;
        // Going from 24 to 32 pages asks about adding 8, going to 16 about deleting 8. A pattern
        // that Format rejects is shown as it stands, so the question is still put.
        try {
            question = Format(pattern, std::abs(wanted - current));
        } catch (const FormatError&) {
            question = pattern;
        }
        // Without a main window or its AskUser hook the answer counts as cancel, and the book
        // stays unchanged.
        const int answer = main && main->AskUser
            ? main->AskUser(question, fewer ? mtWarning : mtConfirmation, mbOK | mbCancel)
            : int(mrCancel);
        if (answer == mrOk)
            doc->SetPageCount(wanted);
        if (main) {
            main->SelectionChanged();
            main->UpdateCommandStates(63);
        }
    }
    PageChanged();
    cbPages->update();
}

} // namespace albumen
