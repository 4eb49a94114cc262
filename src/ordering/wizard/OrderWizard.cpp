/*
 * Runs the order dialog: it takes the invoice address, the product choice, an optional coupon and
 * a message, shows the priced sum, asks for consent to the terms and writes an order archive. The
 * constructor builds the widgets at fixed positions, then loads the language, the book's facts,
 * the price list and the saved address, in that order, because the later steps fill or read what
 * the earlier ones made. Button clicks meet in ButtonClick, which hands page changes to NextClick
 * and BackClick and then refreshes the bottom row. The widgets themselves hold the state: prices
 * and the order description are read from them when needed. FillSummary has to run before
 * DescriptionInput, since the order repeats amounts from the summary's labels.
 */
#include "ordering/wizard/OrderWizard.h"

#include "controls/ComponentTag.h"
#include "controls/FilterEdit.h"
#include "controls/ImageListLoading.h"
#include "controls/ZTSpinEdit.h"
#include "foundation/files/ShellUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/ui/DialogKeys.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/ReadingDirection.h"
#include "foundation/ui/ZTCommonUtilities.h"
#include "imaging/photo/PictureLoaders.h"
#include "ordering/OrderCreate.h"
#include "ordering/OrderingEntryPoints.h"
#include "ordering/wizard/OrderDialogHooks.h"
#include "platform/bitmap/Bitmap32.h"
#include "platform/richtext/RtfReader.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>

namespace albumen {
namespace {

// The notebook starts at 173, so 173 + 399 = 572 leaves a margin of 8 in the window's width of
// 580.
constexpr int kPageWidth = 399;

// A file that cannot be opened gives the same empty array as an empty file, so a missing text does
// not stop the wizard from starting.
QByteArray ReadFileBytes(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A picture of the edition stretched into its label with the Lanczos filter.
void ShowStretched(QLabel* label, const QString& file)
{
    const QImage image = LoadPictureOrNone(file);
    // The label's size is the target of the resampling, so a label without an area is left alone,
    // as is one whose picture did not load.
    if (image.isNull() || label->width() <= 0 || label->height() <= 0)
        return;
    const Bitmap32 source(image);
    label->setPixmap(
        QPixmap::fromImage(resampled(source, label->size(), StretchFilter::Lanczos).toImage()));
}

// Writes into the document the view already owns. It serves the terms and the instructions, and
// BuildOrder uses it a second time once the instructions carry the order's amount.
void LoadRtfInto(QTextEdit* view, const QByteArray& rtf)
{
    RtfReader::read(rtf, *view->document());
    view->moveCursor(QTextCursor::Start); // the reader leaves the view at the end
}

QLabel* AddLabel(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    return label;
}

// Edit can be any widget class with a constructor taking the parent and a setMaxLength; the parent
// owns the new box.
template <typename Edit>
Edit* AddEdit(QWidget* parent, const char* name, const QRect& geometry, int maxLength)
{
    auto* edit = new Edit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(geometry);
    edit->setMaxLength(maxLength);
    return edit;
}

// Since the box is not editable, its text is one of its entries, or empty when the index is -1.
// CheckRequiredFields relies on that to notice a missing choice.
QComboBox* AddCombo(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setGeometry(geometry);
    combo->setEditable(false);
    return combo;
}

// The caption becomes the page's object name, which CurrentPage and ShowPage compare, so it must
// be unique within Notebook. Pages get their index from the order of these calls.
QWidget* AddPage(QStackedWidget* stack, const char* caption)
{
    auto* page = new QWidget(stack);
    page->setObjectName(QString::fromLatin1(caption));
    stack->addWidget(page);
    return page;
}

// The box starts at 1, so a quantity is there even if the person never touches it; its range is 1
// to 99.
TZTSpinEdit* AddQuantity(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* spin = new TZTSpinEdit(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setGeometry(geometry);
    spin->SetMinValue(1);
    spin->SetMaxValue(99);
    spin->SetValue(1);
    return spin;
}

QToolButton* AddFlatButton(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setGeometry(geometry);
    return button;
}

} // namespace

TfrmOrder::TfrmOrder(TOrderWizardBook& book, QWidget* parent) : QDialog(parent), m_book(book)
{
    setObjectName(QStringLiteral("frmOrder"));
    FormCreate();
}

TfrmOrder::~TfrmOrder() = default;

// Needs LNGSource, which FormCreate makes after the widgets. Code that runs earlier in FormCreate
// must not call this.
QString TfrmOrder::Text(const char* key) const
{
    return LNGSource->GetText(QString::fromLatin1(key));
}

// Widgets come first because InitOrder fills them. If InitOrder fails, m_ready stays false and the
// address is not loaded.
void TfrmOrder::FormCreate()
{
    // Children are placed by absolute coordinates, so the window must keep this size.
    setFixedSize(580, 413);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

    Image = AddLabel(this, "Image", QRect(0, 0, 165, 373));
    Image->setScaledContents(false);

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("panBottom"));
    bottom->setGeometry(0, 373, 580, 40);
    const auto button = [this, bottom](QPushButton*& target, const char* name, int left) {
        target = new QPushButton(bottom);
        target->setObjectName(QString::fromLatin1(name));
        target->setGeometry(left, 8, 85, 25);
        // Push buttons in a dialog are auto-default in Qt, which would let the Enter key press one
        // of these while the person is still typing.
        target->setAutoDefault(false);
        // The closure copies the pointer behind the reference target, so the button must be
        // assigned before this line. The copy stays valid after the helper returns.
        connect(target, &QPushButton::clicked, this, [this, target] { ButtonClick(target); });
    };
    button(btHelp, "btHelp", 8);
    button(btBack, "btBack", 303);
    button(btNext, "btNext", 393);
    button(btCancel, "btCancel", 487);

    Notebook = new QStackedWidget(this);
    Notebook->setObjectName(QStringLiteral("Notebook"));
    Notebook->setGeometry(173, 8, kPageWidth, 360);

    // Page "0": the invoice address.
    QWidget* page0 = AddPage(Notebook, "0");
    gbInvoice = new QGroupBox(page0);
    gbInvoice->setObjectName(QStringLiteral("gbInvoice"));
    gbInvoice->setGeometry(0, 0, kPageWidth, 284);
    int row = 20;
    // Reads row at the time of the call, so next() moves the rows that follow. Fields are 22 high
    // and 26 apart; the first is at 20 and the ninth, the phone number, at 20 + 8 * 26 = 228,
    // ending at 250 inside the group's 284. Labels sit 3 lower to line up with the text in the
    // boxes.
    const auto rowRect = [&row](bool label) {
        return label ? QRect(10, row + 3, 122, 18) : QRect(134, row, 254, 22);
    };
    const auto next = [&row] { row += 26; };
    AddLabel(gbInvoice, "labITitle", rowRect(true));
    cbITitle = AddCombo(gbInvoice, "cbITitle", rowRect(false));
    next();
    labICompany = AddLabel(gbInvoice, "labICompany", rowRect(true));
    editICompany = AddEdit<TFilterEdit>(gbInvoice, "editICompany", rowRect(false), 64);
    next();
    AddLabel(gbInvoice, "labILastName", rowRect(true));
    editILastName = AddEdit<TFilterEdit>(gbInvoice, "editILastName", rowRect(false), 32);
    next();
    AddLabel(gbInvoice, "labIFirstName", rowRect(true));
    editIFirstName = AddEdit<TFilterEdit>(gbInvoice, "editIFirstName", rowRect(false), 32);
    next();
    AddLabel(gbInvoice, "labIStreet", rowRect(true));
    editIStreet = AddEdit<TFilterEdit>(gbInvoice, "editIStreet", rowRect(false), 64);
    next();
    AddLabel(gbInvoice, "labIZipCode", rowRect(true));
    // Postcode and city share one row: 134 + 76 = 210, a gap of 6, then 216 + 172 = 388, the same
    // right edge as the full-width fields.
    editIZipCode = AddEdit<TFilterEdit>(gbInvoice, "editIZipCode", QRect(134, row, 76, 22), 16);
    editICity = AddEdit<TFilterEdit>(gbInvoice, "editICity", QRect(216, row, 172, 22), 64);
    next();
    AddLabel(gbInvoice, "labICountry", rowRect(true));
    cbICountry = AddCombo(gbInvoice, "cbICountry", rowRect(false));
    next();
    AddLabel(gbInvoice, "labIEmail", rowRect(true));
    editIEmail = AddEdit<TFilterEdit>(gbInvoice, "editIEmail", rowRect(false), 64);
    next();
    AddLabel(gbInvoice, "labIPhone", rowRect(true));
    editIPhone = AddEdit<TFilterEdit>(gbInvoice, "editIPhone", rowRect(false), 32);
    for (TFilterEdit* name : {editILastName, editIFirstName}) {
        name->SetFilter(TFilter::fltNotAllow);
        name->SetFilterString(NameFilterString());
    }
    editIZipCode->SetFilter(TFilter::fltNumeric);
    editIEmail->SetFilter(TFilter::fltAlphaNumeric);
    editIEmail->SetFilterExtra(QStringLiteral("@_.-"));
    editIPhone->SetFilter(TFilter::fltNumeric);
    editIPhone->SetFilterExtra(QStringLiteral("+-/\\()"));
    // copied numbers carry blanks between their groups; the box's hint says they go
    editIPhone->SetPasteSeparators(TPasteSeparators::BlanksLeftOut);
    // Tag 1 marks a field as required for CheckRequiredFields. The loop has to follow the creation
    // of the fields, and a box added below it would stay optional. The company box is tagged too,
    // but is passed over while hidden.
    for (QObject* child : gbInvoice->children())
        if (qobject_cast<QLineEdit*>(child) || qobject_cast<QComboBox*>(child))
            SetComponentTag(child, 1);
    // A refused character or paste only beeps; a box whose hint says what it takes shows
    // it at once, so that the person sees why.
    for (TFilterEdit* filtered : gbInvoice->findChildren<TFilterEdit*>())
        connect(filtered, &TFilterEdit::Refused, this, [filtered] {
            // The tip opens at the box's lower edge, so it does not cover what was typed.
            if (!filtered->toolTip().isEmpty())
                QToolTip::showText(filtered->mapToGlobal(QPoint(0, filtered->height())),
                    filtered->toolTip(), filtered);
        });
    // InitOrder fills this box later and so already triggers DialogChange; the company label and
    // box must exist by then.
    connect(cbITitle, &QComboBox::currentIndexChanged, this, [this] { DialogChange(); });

    gbPayment = new QGroupBox(page0);
    gbPayment->setObjectName(QStringLiteral("gbPayment"));
    gbPayment->setGeometry(0, 290, kPageWidth, 68);
    labIPayment = AddLabel(gbPayment, "labIPayment", QRect(10, 18, kPageWidth - 20, 44));
    labIPayment->setWordWrap(true);

    AddPage(Notebook, "1"); // never shown

    // Page "2": product, coupon and message.
    QWidget* page2 = AddPage(Notebook, "2");
    // A stack inside page "2": index 0 holds the photo book's choices and index 1 those of the
    // photo page. InitOrder picks one by product code, and it stays for the life of the dialog.
    nbProduct = new QStackedWidget(page2);
    nbProduct->setObjectName(QStringLiteral("nbProduct"));
    nbProduct->setGeometry(0, 0, kPageWidth, 132);
    QWidget* book = AddPage(nbProduct, "00");
    auto* gb00 = new QGroupBox(book);
    gb00->setObjectName(QStringLiteral("gb00Product"));
    gb00->setGeometry(0, 0, kPageWidth, 100);
    AddLabel(gb00, "lab00Binding", QRect(10, 23, 112, 18));
    cb00Binding = AddCombo(gb00, "cb00Binding", QRect(126, 20, 262, 22));
    AddLabel(gb00, "lab00Quantity", QRect(10, 53, 112, 18));
    sedit00Quantity = AddQuantity(gb00, "sedit00Quantity", QRect(126, 50, 70, 22));
    bt00Prices = new QPushButton(gb00);
    bt00Prices->setObjectName(QStringLiteral("bt00Prices"));
    bt00Prices->setGeometry(268, 50, 120, 24);
    QWidget* pages = AddPage(nbProduct, "01");
    auto* gb01 = new QGroupBox(pages);
    gb01->setObjectName(QStringLiteral("gb01Product"));
    gb01->setGeometry(0, 0, kPageWidth, 130);
    AddLabel(gb01, "lab01Paper", QRect(10, 23, 112, 18));
    cb01Paper = AddCombo(gb01, "cb01Paper", QRect(126, 20, 262, 22));
    AddLabel(gb01, "lab01Quantity", QRect(10, 53, 112, 18));
    sedit01Quantity = AddQuantity(gb01, "sedit01Quantity", QRect(126, 50, 70, 22));
    chkb01Cover = new QCheckBox(gb01);
    chkb01Cover->setObjectName(QStringLiteral("chkb01Cover"));
    chkb01Cover->setGeometry(10, 80, 250, 22);
    bt01Prices = new QPushButton(gb01);
    bt01Prices->setObjectName(QStringLiteral("bt01Prices"));
    bt01Prices->setGeometry(268, 50, 120, 24);
    for (QPushButton* prices : {bt00Prices, bt01Prices})
        connect(prices, &QPushButton::clicked, this, [this, prices] { ButtonClick(prices); });

    labStep4 = AddLabel(page2, "labStep4", QRect(0, 138, kPageWidth, 18));
    gbCoupon = new QGroupBox(page2);
    gbCoupon->setObjectName(QStringLiteral("gbCoupon"));
    gbCoupon->setGeometry(0, 158, kPageWidth, 56);
    // Groups are 58 wide and 66 apart, starting at 10: the fifth begins at 274 and ends at 332,
    // which leaves room for the clear button at 344.
    for (int i = 0; i < 5; ++i) {
        // The temporary byte array lives until the end of this full expression, and AddEdit copies
        // the name into a QString, so the pointer does not outlive its data.
        auto* key = AddEdit<TFilterEdit>(gbCoupon,
            QStringLiteral("editKey%1").arg(i + 1).toLatin1().constData(),
            QRect(10 + i * 66, 22, 58, 22), CouponGroupLength);
        key->SetUpperCase(true);
        // Any edit in one group can change whether all five are required, so each of them reports
        // to the same handler.
        connect(key, &QLineEdit::textChanged, this, [this] { CouponChange(); });
        editKeys << key;
    }
    sbtCouponClear = AddFlatButton(gbCoupon, "sbtCouponClear", QRect(344, 20, 44, 26));
    connect(sbtCouponClear, &QToolButton::clicked, this, [this] { ButtonClick(sbtCouponClear); });
    gbMessage = new QGroupBox(page2);
    gbMessage->setObjectName(QStringLiteral("gbMessage"));
    gbMessage->setGeometry(0, 220, kPageWidth, 138);
    memMessage = new QPlainTextEdit(gbMessage);
    memMessage->setObjectName(QStringLiteral("memMessage"));
    memMessage->setGeometry(10, 20, kPageWidth - 20, 108);
    // The signal also fires when MessageChanged replaces the text itself; m_cleaningMessage stops
    // that second round.
    connect(memMessage, &QPlainTextEdit::textChanged, this, [this] { MessageChanged(); });

    // Page "3": summary and confirmation.
    QWidget* page3 = AddPage(Notebook, "3");
    gbSInvoiceDeliver = new QGroupBox(page3);
    gbSInvoiceDeliver->setObjectName(QStringLiteral("gbSInvoiceDeliver"));
    gbSInvoiceDeliver->setGeometry(0, 0, kPageWidth, 128);
    labSInvoiceData = AddLabel(gbSInvoiceDeliver, "labSInvoiceData", QRect(10, 18, 378, 104));
    labSInvoiceData->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A long address line breaks instead of being cut (and keeps the margin of wrapped
    // text right to left).
    labSInvoiceData->setWordWrap(true);
    gbSSummary = new QGroupBox(page3);
    gbSSummary->setObjectName(QStringLiteral("gbSSummary"));
    gbSSummary->setGeometry(0, 134, kPageWidth, 150);
    // Returns the amount label, which FillSummary may write to later; the caption label is
    // reachable by its object name.
    const auto amountRow = [this](const char* caption, const char* amount, int top) {
        AddLabel(gbSSummary, caption, QRect(10, top, 240, 18));
        QLabel* value = AddLabel(gbSSummary, amount, QRect(254, top, 134, 18));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return value;
    };
    labSUnitPrice2 = amountRow("labSUnitPrice", "labSUnitPrice2", 22);
    labSHandlingFee2 = amountRow("labSHandlingFee", "labSHandlingFee2", 44);
    labSCoupon2 = amountRow("labSCoupon", "labSCoupon2", 66);
    labSDiscount2 = amountRow("labSDiscount", "labSDiscount2", 88);
    labSBestellwert2 = amountRow("labSBestellwert", "labSBestellwert2", 118);
    QFont bold = labSBestellwert2->font();
    bold.setBold(true);
    labSBestellwert2->setFont(bold);
    chkbChecked = new QCheckBox(page3);
    chkbChecked->setObjectName(QStringLiteral("chkbChecked"));
    chkbChecked->setGeometry(0, 296, kPageWidth, 40);

    // Page "4": the terms.
    QWidget* page4 = AddPage(Notebook, "4");
    memAGB = new QTextEdit(page4);
    memAGB->setObjectName(QStringLiteral("memAGB"));
    memAGB->setReadOnly(true);
    memAGB->setGeometry(0, 0, kPageWidth, 318);
    chkbAGB = new QCheckBox(page4);
    chkbAGB->setObjectName(QStringLiteral("chkbAGB"));
    chkbAGB->setGeometry(0, 326, kPageWidth, 26);

    // Page "5": what to do with the order file.
    QWidget* page5 = AddPage(Notebook, "5");
    labAction = AddLabel(page5, "labAction", QRect(0, 0, kPageWidth, 40));
    labAction->setWordWrap(true);
    // The four buttons share the page's width evenly: each caption has all the room there is.
    sbtPrint = AddFlatButton(page5, "sbtPrint", QRect(0, 46, 99, 64));
    // Buttons are 99 wide and 100 apart, so the last one ends at 399, which is kPageWidth.
    // InitOrder shifts them from these places when the disc button is hidden.
    sbtExplorer = AddFlatButton(page5, "sbtExplorer", QRect(100, 46, 99, 64));
    sbtCDBurn = AddFlatButton(page5, "sbtCDBurn", QRect(200, 46, 99, 64));
    sbtUpload = AddFlatButton(page5, "sbtUpload", QRect(300, 46, 99, 64));
    AssignButtonGlyphs(
        QStringLiteral("ZT_IL_ORDER"), {sbtPrint, sbtExplorer, sbtCDBurn, sbtUpload}, {0, 1, 2, 3});
    for (QToolButton* action : {sbtPrint, sbtExplorer, sbtCDBurn, sbtUpload}) {
        action->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        connect(action, &QToolButton::clicked, this, [this, action] { ButtonClick(action); });
    }
    memInfo = new QTextEdit(page5);
    memInfo->setObjectName(QStringLiteral("memInfo"));
    memInfo->setReadOnly(true);
    memInfo->setGeometry(0, 118, kPageWidth, 240);

    // The wizard speaks the edition's own language file, so it is pointed there before
    // anything reads a text.
    LNGSource = new TLanguageSource(this);
    // Owned by the dialog through its parent. The file and its options are set before Loaded and
    // ReloadLanguage are called, and InitOrder follows, as it reads titles, bindings and papers
    // through this object.
    LNGSource->setObjectName(QStringLiteral("LNGSource"));
    LNGSource->SetDefaultLanguageFile(false);
    LNGSource->SetLanguageFile(ExpandToNativePath(QStringLiteral("{customlng}")));
    LNGSource->SetReadLanguageFromIni(true);
    LNGSource->Loaded();
    LNGSource->ReloadLanguage();

    // InitOrder has told the person the reason by message box before it returns false, so nothing
    // more is shown here.
    m_ready = InitOrder();
    if (!m_ready)
        return;
    // Must come after InitOrder: saved positions are clamped to the number of entries, and with
    // empty boxes each would end as -1.
    LoadAddress();
    UpdateButtons();
}

// Checks run from cheap to dependent: the product code, then the price list, then, with the boxes
// filled, whether at least one choice has a price. Each failure shows its own message and returns
// before the later state is set.
bool TfrmOrder::InitOrder()
{
    m_facts = m_book.Facts();
    // Only the photo book and the photo page have prices; anything else would make an
    // order worth nothing, so it is refused like a missing price list.
    if (m_facts.ProductCode != ProductPhotoBook && m_facts.ProductCode != ProductPhotoPage) {
        ShowOrderMessage(LNGSource, QStringLiteral("MsgNoPriceList"), mtError);
        return false;
    }
    // The price list is looked up by the code as two upper-case hexadecimal digits: 1 becomes "01"
    // and 10 becomes "0A".
    const QString productText
        = QStringLiteral("%1").arg(m_facts.ProductCode, 2, 16, QLatin1Char('0')).toUpper();
    if (!m_prices.Load(productText)) {
        ShowOrderMessage(LNGSource, QStringLiteral("MsgNoPriceList"), mtError);
        return false;
    }
    ShowStretched(Image, ExpandToNativePath(QStringLiteral("{data}\\order.jpg")));
    cbITitle->clear();
    // The entries' order in the language text matters: DialogChange treats the third one, index 2,
    // as the company, and the saved address stores the position rather than the word.
    cbITitle->addItems(Text("TxtTitle").split(u';'));

    QList<TOfferedItem> bindings = ArrangeOfferedItems(Text("TxtCover"), QStringLiteral("cover"));
    QList<TOfferedItem> papers = ArrangeOfferedItems(Text("TxtPaper"), QStringLiteral("paper"));
    FilterBindings(
        bindings, papers, m_facts.BindingLimits, m_facts.PageCount, m_facts.FormatNumber);
    // The base index travels as item data, because arranging and filtering can make the row in the
    // box differ from the item's own index. Pricing and the order description need the latter, so
    // read it with GetOriginalIndex and not from currentIndex.
    for (const TOfferedItem& item : bindings)
        cb00Binding->addItem(item.Text, item.BaseIndex);
    for (const TOfferedItem& item : papers)
        cb01Paper->addItem(item.Text, item.BaseIndex);
    // The box speaks the interface language; the order keeps the list's own name.
    m_countries = m_prices.Countries(LNGSource->Language());
    // Rows are added in the order of m_countries with none left out, because DescriptionInput uses
    // the row as an index into that list. Sorting the box would name the wrong country.
    for (const TCountry& country : m_countries)
        cbICountry->addItem(country.DisplayName, country.Code);
    // A book the list has no price for would go out at 0: it is not offered for order.
    if (!AnyChoicePriced()) {
        // The check behind this message walks the boxes' entries, so it has to stay below the
        // loops that fill them.
        ShowOrderMessage(LNGSource, QStringLiteral("MsgNoPrice"), mtError);
        return false;
    }

    m_couponAccepted = false;
    m_couponCode.clear();
    m_couponValue = 0;
    // The terms and the instructions are the edition's texts in the interface language
    // where it has them.
    LoadRtfInto(memAGB, ReadFileBytes(GetLocalizedDataFile(QStringLiteral("agb.rtf"))));
    // The raw bytes are kept beside the view, since BuildOrder fills the placeholders in the RTF
    // source and then loads it again.
    m_infoRtf = ReadFileBytes(GetLocalizedDataFile(QStringLiteral("order.rtf")));
    LoadRtfInto(memInfo, m_infoRtf);

    if (!OrderCDCommandVisible()) {
        sbtCDBurn->hide();
        // The row stands mirrored in a right-to-left language, so "left" is the other way.
        const int shift = (isRightToLeft() ? -1 : 1) * sbtCDBurn->width() / 2;
        // With the buttons 99 wide the shift is 99 / 2 = 49 in whole numbers. Left to right, print
        // goes from 0 to 49, explorer from 100 to 149 and upload from 300 to 251, so the three
        // close the gap and end at 350, with 49 free on both sides.
        sbtUpload->move(sbtUpload->x() - shift, sbtUpload->y());
        sbtPrint->move(sbtPrint->x() + shift, sbtPrint->y());
        sbtExplorer->move(sbtExplorer->x() + shift, sbtExplorer->y());
    }
    if (cb00Binding->count() > 0)
        cb00Binding->setCurrentIndex(0);
    // This text goes behind the amounts people read, while the ISO code goes into the order
    // description as a field of its own.
    m_currencyText = Text("TxtCurrency");
    m_isoCode = ConfiguredOrderCurrency().isoCode;
    // The binding group is 100 high and the paper group 130, so the photo book does not need the
    // full 132 set aside for nbProduct, and what stands below can use the room.
    if (m_facts.ProductCode == ProductPhotoBook)
        RestackControls(104, {nbProduct, labStep4, gbCoupon, gbMessage});
    if (cb01Paper->count() > 0)
        cb01Paper->setCurrentIndex(0);
    nbProduct->setCurrentIndex(m_facts.ProductCode == ProductPhotoBook ? 0 : 1);
    ShowPage(QStringLiteral("0"));
    return true;
}

// Setting the fields by code takes the same route as typing where signals are concerned, so
// handlers connected in FormCreate may run during this call.
void TfrmOrder::LoadAddress()
{
    const auto text = [](const char* key) {
        return ReadUserIniString(QStringLiteral("order"), QString::fromLatin1(key));
    };
    // A missing or unreadable number gives -1, which a combo box takes as no selection.
    const auto index = [&text](const char* key) {
        bool ok = false;
        const int value = text(key).trimmed().toInt(&ok);
        return ok ? value : -1;
    };
    // Keeps a stale value within the list: with three titles a saved 7 becomes 2, and -1 stays -1.
    // With an empty list both limits are -1, so the range is still valid for clamp.
    cbITitle->setCurrentIndex(std::clamp(index("title"), -1, cbITitle->count() - 1));
    editICompany->setText(text("company"));
    editILastName->setText(text("lastname"));
    editIFirstName->setText(text("firstname"));
    editIStreet->setText(text("address"));
    editIZipCode->setText(text("zipcode"));
    editICity->setText(text("city"));
    cbICountry->setCurrentIndex(std::clamp(index("country"), -1, cbICountry->count() - 1));
    editIEmail->setText(text("email"));
    editIPhone->setText(text("phone"));
    // currentIndexChanged is silent when the saved title equals the current one, so the company
    // row is brought into line by hand.
    DialogChange();
}

// Uses the same section and keys as LoadAddress; a key changed in one must be changed in the
// other. Boxes are stored by position, with -1 for no selection, which loads back as such.
void TfrmOrder::SaveAddress()
{
    const QString section = QStringLiteral("order");
    WriteUserIniValue(section, QStringLiteral("title"), cbITitle->currentIndex());
    WriteUserIniValue(section, QStringLiteral("company"), editICompany->text());
    WriteUserIniValue(section, QStringLiteral("lastname"), editILastName->text());
    WriteUserIniValue(section, QStringLiteral("firstname"), editIFirstName->text());
    WriteUserIniValue(section, QStringLiteral("address"), editIStreet->text());
    WriteUserIniValue(section, QStringLiteral("zipcode"), editIZipCode->text());
    WriteUserIniValue(section, QStringLiteral("city"), editICity->text());
    WriteUserIniValue(section, QStringLiteral("country"), cbICountry->currentIndex());
    WriteUserIniValue(section, QStringLiteral("email"), editIEmail->text());
    WriteUserIniValue(section, QStringLiteral("phone"), editIPhone->text());
}

// Hiding the box also releases it from being required, because CheckRequiredFields skips fields
// hidden within their group. The typed company name is kept when the title changes back and forth.
void TfrmOrder::DialogChange()
{
    const bool company = cbITitle->currentIndex() == 2;
    labICompany->setVisible(company);
    editICompany->setVisible(company);
}

// Makes the coupon all or nothing. One character in one group tints all five boxes and gives them
// tag 1, so page "2" cannot be left until the rest are filled; once all are empty again the tags
// return to 0 and the coupon is optional.
void TfrmOrder::CouponChange()
{
    bool any = false;
    for (const TFilterEdit* key : editKeys)
        any = any || !key->text().isEmpty();
    const QColor wanted = any ? QColor(255, 255, 225) : palette().color(QPalette::Base);
    // The five boxes change together, so the first can speak for the rest. Returning here saves
    // setting five palettes on each keystroke.
    if (editKeys.first()->palette().color(QPalette::Base) == wanted
        && ComponentTag(editKeys.first()) == (any ? 1 : 0))
        return;
    for (TFilterEdit* key : editKeys) {
        QPalette colours = key->palette();
        colours.setColor(QPalette::Base, wanted);
        key->setPalette(colours);
        SetComponentTag(key, any ? 1 : 0);
    }
}

// Runs after each change to the message and keeps it in its cleaned form and within the maximum
// length. m_acceptedMessage holds the last text that passed, to fall back on.
void TfrmOrder::MessageChanged()
{
    // setPlainText below fires textChanged again while this call is still running; without the
    // flag the handler would enter itself.
    if (m_cleaningMessage)
        return;
    const QString typed = memMessage->toPlainText();
    QString clean = NeutralisedOrderMessage(typed);
    int position = memMessage->textCursor().position();
    if (clean.size() > OrderMessageMaxLength) {
        // Refused whole, as a paste into any box with a maximum length: cut, a pasted
        // address would reach the print service without its end.
        QApplication::beep();
        // Takes the cursor back by what the refused input added. Suppose a limit of 100, 90
        // accepted characters and the cursor at 40: a paste of 30 gives 120 and puts the cursor at
        // 70, and 70 - (120 - 90) = 40 is where it was.
        position -= int(clean.size() - m_acceptedMessage.size());
        clean = m_acceptedMessage;
    }
    m_acceptedMessage = clean;
    // Ordinary typing ends here. Replacing the text each time would clear the undo history and
    // move the cursor.
    if (clean == typed)
        return;
    // Pasted line breaks become blanks, so a pasted address stays on one line.
    m_cleaningMessage = true;
    QTextCursor cursor = memMessage->textCursor();
    // Cleaning may have shortened the text, and setPosition needs a place that exists in it.
    position = std::clamp(position, 0, int(clean.size()));
    memMessage->setPlainText(clean);
    // Fetched again because setPlainText has replaced the contents and reset the view's cursor.
    cursor = memMessage->textCursor();
    cursor.setPosition(position);
    memMessage->setTextCursor(cursor);
    m_cleaningMessage = false;
}

// Gives an empty string if there is no page; the callers compare with page names, so none of their
// branches would match.
QString TfrmOrder::CurrentPage() const
{
    QWidget* page = Notebook->currentWidget();
    return page ? page->objectName() : QString();
}

// A caption that no page bears leaves the current page standing. The buttons are not refreshed
// here; that is up to the caller, by way of UpdateButtons.
void TfrmOrder::ShowPage(const QString& caption)
{
    for (int i = 0; i < Notebook->count(); ++i)
        if (Notebook->widget(i)->objectName() == caption)
            Notebook->setCurrentIndex(i);
}

void TfrmOrder::UpdateButtons()
{
    const int index = Notebook->currentIndex();
    btBack->setVisible(index > 0);
    if (CurrentPage() == QLatin1String("5")) {
        btBack->hide();
        btNext->hide();
        btCancel->setText(Text("btClose-Caption"));
        // By page "5" the order has been written, so the cancel button, now labelled as close,
        // must report success to whoever opened the dialog.
        m_cancelResult = mrOk;
    } else {
        btNext->setText(Text("btNext-Caption"));
    }
}

// Looks at the group's direct children in the order they were made and stops at the first gap, so
// the person gets one message and the focus lands in the field concerned.
bool TfrmOrder::CheckRequiredFields(QGroupBox* group)
{
    for (QObject* child : group->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // isVisibleTo asks whether the field is hidden relative to the group, regardless of
        // whether the page itself is on screen. That is what excuses the company box for private
        // persons.
        if (!widget || ComponentTag(widget) != 1 || !widget->isVisibleTo(group))
            continue;
        QString text;
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            text = edit->text();
        else if (auto* combo = qobject_cast<QComboBox*>(widget))
            text = combo->currentText();
        else
            continue;
        // Blanks alone count as nothing, and so does a combo box without a selection, whose text
        // is empty.
        if (text.trimmed().isEmpty()) {
            ShowOrderMessage(LNGSource, QStringLiteral("MsgFillOut"), mtError);
            widget->setFocus();
            return false;
        }
    }
    return true;
}

// Covers the two pages with input fields. Other pages give false, so a new page that calls this
// needs its own branch or it cannot be left.
bool TfrmOrder::ValidatePage()
{
    const QString page = CurrentPage();
    if (page == QLatin1String("0")) {
        if (!CheckRequiredFields(gbInvoice))
            return false;
        // Comes after the required fields, so an empty address gets the message about filling out
        // and not the one about a wrong e-mail.
        if (!IsValidEmail(editIEmail->text())) {
            ShowOrderMessage(LNGSource, QStringLiteral("MsgWrongEmail"), mtError);
            editIEmail->setFocus();
            return false;
        }
        return true;
    }
    // Passes when the coupon is wholly empty, because CouponChange has then taken the required tag
    // off the five boxes.
    if (page == QLatin1String("2"))
        return CheckRequiredFields(gbCoupon);
    return false;
}

// Each product has its own spin box on its own sub-page; reading the hidden one would give its
// starting value of 1.
int TfrmOrder::Quantity() const
{
    return QuantityFromSpinValue(m_facts.ProductCode == ProductPhotoPage
            ? sedit01Quantity->Value()
            : sedit00Quantity->Value());
}

// A fresh snapshot of the widgets at each call. The summary, the order description and the
// instructions agree because nothing on page "2" can be changed between the summary and the build.
TOrderPricingInput TfrmOrder::PricingInput() const
{
    TOrderPricingInput input;
    input.ProductCode = m_facts.ProductCode;
    input.FormatNumber = m_facts.FormatNumber;
    input.PageCount = m_facts.PageCount;
    input.Quantity = Quantity();
    // Both boxes are read whatever the product is; ProductCode tells the price functions which one
    // counts.
    input.BindingIndex = GetOriginalIndex(cb00Binding, cb00Binding->currentIndex());
    input.PaperIndex = GetOriginalIndex(cb01Paper, cb01Paper->currentIndex());
    input.WithoutCover = chkb01Cover->isChecked();
    input.CoverId = CoverId(m_facts.CoverTemplate, input.WithoutCover);
    input.CouponValue = m_couponValue;
    return input;
}

// Tries each entry in a copy of the pricing input, overwriting the binding or the paper index
// according to the product, so the boxes' selection is not disturbed. With no entries left after
// filtering the answer is false.
bool TfrmOrder::AnyChoicePriced() const
{
    TOrderPricingInput input = PricingInput();
    const bool book = m_facts.ProductCode == ProductPhotoBook;
    QComboBox* choices = book ? cb00Binding : cb01Paper;
    for (int i = 0; i < choices->count(); ++i) {
        (book ? input.BindingIndex : input.PaperIndex) = GetOriginalIndex(choices, i);
        if (HasUnitPrice(m_prices, input))
            return true;
    }
    return false;
}

// InitOrder made sure that some choice has a price, not that the chosen one has. This is asked
// again on leaving page "2", and the focus goes to the box that has to be changed.
bool TfrmOrder::ChoicePriced()
{
    if (HasUnitPrice(m_prices, PricingInput()))
        return true;
    ShowOrderMessage(LNGSource, QStringLiteral("MsgNoPrice"), mtError);
    (m_facts.ProductCode == ProductPhotoBook ? cb00Binding : cb01Paper)->setFocus();
    return false;
}

TInvoiceAddress TfrmOrder::InvoiceAddress() const
{
    TInvoiceAddress a;
    a.Title = cbITitle->currentText();
    a.TitleIndex = cbITitle->currentIndex();
    a.Company = editICompany->text();
    a.LastName = editILastName->text();
    a.FirstName = editIFirstName->text();
    a.Street = editIStreet->text();
    a.ZipCode = editIZipCode->text();
    a.City = editICity->text();
    a.Country = cbICountry->currentText();
    a.Email = editIEmail->text();
    a.Phone = editIPhone->text();
    return a;
}

void TfrmOrder::FillSummary()
{
    // We cannot price a coupon here (its value lives with the print service): five filled
    // groups go to the service as the accepted code worth nothing here, and it applies it.
    m_couponCode = CouponCodeText({editKeys[0]->text(), editKeys[1]->text(), editKeys[2]->text(),
        editKeys[3]->text(), editKeys[4]->text()});
    // The code's emptiness decides this anew each time the summary is filled, so going back and
    // clearing the coupon also takes it out of the order.
    m_couponAccepted = !m_couponCode.isEmpty();
    // Must be set before PricingInput is called below, because the input copies this value.
    m_couponValue = 0;
    // The address as the person typed it; the e-mail address and the phone number read from
    // left to right in a right-to-left window too.
    TInvoiceAddress shown = InvoiceAddress();
    // The shown forms change this local copy. DescriptionInput asks InvoiceAddress again and so
    // sends the fields as typed.
    shown.Email = ShownLeftToRight(shown.Email);
    shown.Phone = ShownLeftToRight(shown.Phone);
    labSInvoiceData->setText(InvoiceSummaryText(shown));
    const TOrderPricingInput input = PricingInput();
    labSUnitPrice2->setText(
        FormatAmountWithCurrency(ProductPrice(m_prices, input), m_currencyText));
    // The discount is taken off the price: shown with its minus sign, as the person reads the
    // sum (the order description keeps the amount as the service has always read it).
    labSDiscount2->setText(FormatAmountWithCurrency(-Discount(m_prices, input), m_currencyText));
    labSCoupon2->setText(FormatAmountWithCurrency(m_couponValue, m_currencyText));
    labSBestellwert2->setText(
        FormatAmountWithCurrency(OrderValue(m_prices, input), m_currencyText));
}

// Called while the archive is being built, after FillSummary has set the labels and the coupon
// state that are read here. The creation time is that of this call.
TOrderDescriptionInput TfrmOrder::DescriptionInput() const
{
    TOrderDescriptionInput d;
    const TInvoiceAddress a = InvoiceAddress();
    d.ProductCode = m_facts.ProductCode;
    d.ProjectFileName = m_facts.ProjectFileName;
    d.Created = QDateTime::currentDateTime();
    d.Locale = QLocale();
    d.CreatedWith = UserCreatedWith();
    d.Title = a.Title;
    d.TitleIndex = a.TitleIndex;
    d.Company = a.Company;
    d.LastName = a.LastName;
    d.FirstName = a.FirstName;
    d.Street = a.Street;
    d.ZipCode = a.ZipCode;
    d.City = a.City;
    const int country = cbICountry->currentIndex();
    // The box shows the country in the interface language, but the order carries the price list's
    // own name from the same row. Without a selection the index is -1 and the box's text, then
    // empty, is used.
    d.Country
        = country >= 0 && country < m_countries.size() ? m_countries[country].Name : a.Country;
    d.Email = a.Email;
    d.Phone = a.Phone;
    d.Message = CleanOrderMessage(memMessage->toPlainText());
    d.ProductDetails = m_facts.ProductDetails;
    d.FormatNumber = m_facts.FormatNumber;
    d.FormatDetails = m_facts.FormatDetails;
    d.PageCount = m_facts.PageCount;
    const TOrderPricingInput input = PricingInput();
    d.BindingIndex = input.BindingIndex;
    d.PaperIndex = input.PaperIndex;
    d.CoverId = input.CoverId;
    // The text of the spin box is passed on, not the number that Quantity works out for pricing.
    d.QuantityText = m_facts.ProductCode == ProductPhotoPage ? sedit01Quantity->text()
                                                             : sedit00Quantity->text();
    d.Coupon = m_couponAccepted ? m_couponCode : QString();
    // Taken from the summary's labels, so the order states the very amounts the person confirmed,
    // currency text included.
    d.PriceShown = labSUnitPrice2->text();
    d.BonusShown = labSCoupon2->text();
    // Computed again rather than read from its label, which has the sign turned: a discount of 5
    // stands as -5 in the summary and as 5 here.
    d.DiscountShown = FormatAmountWithCurrency(Discount(m_prices, input), m_currencyText);
    d.OrderValueShown = labSBestellwert2->text();
    d.IsoCode = m_isoCode;
    return d;
}

// The one receiver for the dialog's buttons. Branches that close the dialog return at once; the
// others fall through to UpdateButtons, so a page change in NextClick or BackClick need not see to
// the buttons.
void TfrmOrder::ButtonClick(QObject* sender)
{
    try {
        if (sender == btNext) {
            NextClick();
        } else if (sender == btBack) {
            BackClick();
        } else if (sender == btCancel) {
            done(m_cancelResult);
            return;
        } else if (sender == btHelp) {
            ShowHelp(QStringLiteral("order"));
        } else if (sender == bt00Prices || sender == bt01Prices) {
            OpenPriceLink();
        } else if (sender == sbtCouponClear) {
            for (TFilterEdit* key : editKeys)
                key->clear();
            // An already empty box sends no signal when cleared, so the colours and tags are
            // settled here in any case.
            CouponChange();
        } else if (sender == sbtPrint) {
            PrintInstructions();
        } else if (sender == sbtExplorer) {
            // Opens the folder that holds the order file, not the file.
            OpenURL(QFileInfo(m_orderFile).absolutePath());
        } else if (sender == sbtCDBurn) {
            ExecuteCDBurn(m_orderFile);
        } else if (sender == sbtUpload) {
            // A finished upload ends the wizard with success; otherwise page "5" stays open and
            // the other ways to hand over the order remain.
            if (ExecuteUpload(m_orderFile)) {
                done(mrOk);
                return;
            }
        }
    } catch (const std::exception& error) {
        // Qt does not support exceptions passing through its signal delivery, so they end here in
        // the log and the dialog stays open.
        DebugLog(QStringLiteral("order wizard: %1").arg(QString::fromUtf8(error.what())));
    }
    UpdateButtons();
}

// Leads through pages "0", "2", "3", "4" and "5". A page whose check fails stays, with a message
// already shown.
void TfrmOrder::NextClick()
{
    const QString page = CurrentPage();
    if (page == QLatin1String("0")) {
        if (ValidatePage())
            ShowPage(QStringLiteral("2"));
    } else if (page == QLatin1String("2")) {
        // The price is asked for after the coupon fields pass, so at most one message appears per
        // click.
        if (ValidatePage() && ChoicePriced()) {
            FillSummary();
            ShowPage(QStringLiteral("3"));
        }
    } else if (page == QLatin1String("3")) {
        // Stored before the confirmation is checked, so the address is remembered even if the
        // person stops at this page.
        SaveAddress();
        if (chkbChecked->isChecked())
            ShowPage(QStringLiteral("4"));
        else
            ShowOrderMessage(LNGSource, QStringLiteral("MsgConfirmData"), mtError);
    } else if (page == QLatin1String("4")) {
        if (!chkbAGB->isChecked()) {
            ShowOrderMessage(LNGSource, QStringLiteral("MsgConfirmAGB"), mtError);
            return;
        }
        // The row is cleared before the archive is built, since page "5" offers neither step and
        // the order is not to be started twice.
        btBack->hide();
        btNext->hide();
        if (!BuildOrder()) {
            // Without an archive the actions of page "5" would have no file to work on, so the
            // dialog ends with its own result for this case.
            done(mrAbort);
            return;
        }
        ShowPage(QStringLiteral("5"));
    }
}

void TfrmOrder::BackClick()
{
    // Page "1" lies between these two and has no content, so plain counting down would land on it.
    // Going back from "4" or "3" can count down.
    if (CurrentPage() == QLatin1String("2"))
        ShowPage(QStringLiteral("0"));
    else if (Notebook->currentIndex() > 0)
        Notebook->setCurrentIndex(Notebook->currentIndex() - 1);
}

// Returns false when the archive could not be made; the instructions are then left as they were.
// On success m_orderFile names the file that the buttons of page "5" use.
bool TfrmOrder::BuildOrder()
{
    const QString folder = ExpandToNativePath(QStringLiteral("{_orders}"));
    QDir().mkpath(folder);
    // An older order of the same book has the same name and is replaced by the new one.
    m_orderFile = OrderFileNameFor(
        folder, Text("TxtOrderFilePrefix"), m_facts.ProjectFileName, Text("TxtUnknown"));
    const QByteArray description = WriteOrderDescription(DescriptionInput());
    if (!CreateOrderArchive(m_book, m_orderFile, description, true))
        return false;
    // Replaces the template by its filled form, so after this the placeholders are gone. The value
    // comes from the same inputs as the summary's total.
    m_infoRtf
        = FillOrderPlaceholders(m_infoRtf, OrderValue(m_prices, PricingInput()), m_currencyText);
    LoadRtfInto(memInfo, m_infoRtf);
    return true;
}

void TfrmOrder::OpenPriceLink()
{
    const QString url = PriceLinkUrl(ReadConfigValue(QStringLiteral("pricelink")),
        m_facts.ProductCode, m_facts.PageCount, LNGSource->Language(), m_facts.FormatNumber);
    // Without a link for the product nothing is opened, and the click has no visible effect.
    if (!url.isEmpty())
        OpenURL(url);
}

// Prints what memInfo holds, which after BuildOrder is the version with the order's amount.
void TfrmOrder::PrintInstructions()
{
    // Has its own handler because ButtonClick would merely log the failure; here the person learns
    // that printing did not work.
    try {
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(ReadConfigValue(QStringLiteral("title")) + QStringLiteral(" - ")
            + Text("TxtOrderManual"));
        const TPrinterChoice choice = OrderPrinterChooser()(printer, this);
        // Cancelling is the person's own choice, so it ends without a message, unlike a missing
        // printer.
        if (choice == TPrinterChoice::Cancelled)
            return;
        if (choice == TPrinterChoice::NoPrinter || !printer.isValid())
            throw std::runtime_error("no printer");
        memInfo->document()->print(&printer);
        // print has no return value, so the printer's state is what tells of a failure once the
        // document has been sent.
        if (printer.printerState() == QPrinter::Error)
            throw std::runtime_error("the printer failed");
    } catch (const std::exception&) {
        ShowOrderMessage(LNGSource, QStringLiteral("MsgNoPrinter"), mtError);
    }
}

// Keys that HandleDialogKey does not take go on to QDialog, which keeps the standard handling.
void TfrmOrder::keyPressEvent(QKeyEvent* event)
{
    if (!HandleDialogKey(*this, event, btHelp, mrCancel))
        QDialog::keyPressEvent(event);
}

// Qt comes here when the window is closed from its frame. The result is mrCancel on every page,
// while the cancel button uses m_cancelResult.
void TfrmOrder::reject()
{
    done(mrCancel);
}

} // namespace albumen
