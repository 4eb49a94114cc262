// The text, spine and calendar tabs of the object properties panel.

#include "controls/FilterEdit.h"
#include "shell/panels/FmTools.h"

#include "controls/ComponentTag.h"
#include "controls/JvxSliderSpinEdit.h"
#include "controls/ZTDropDownButtonEx.h"
#include "controls/ZTFontComboBox.h"
#include "controls/colour/ZTColorButton2.h"
#include "document/objects/FBCalendariumObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/objects/FBSpineObject.h"
#include "document/objects/FBTextObject.h"
#include "document/project/FBUndoStep.h"
#include "document/workspace/FBEdit.h"
#include "editors/dates/TfrmDateEdit.h"
#include "editors/style/StyleEdit.h"
#include "editors/text/TextEditorEntry.h"
#include "foundation/crypto/EditionKeys.h"
#include "foundation/files/ChunkMgr.h"
#include "foundation/files/ZTFileStream.h"
#include "foundation/files/ZTLibReader.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/text/StringFields.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/UnitWords.h"
#include "imaging/vector/ZTSvgImage.h"
#include "platform/bitmap/Bitmap32.h"
#include "platform/imageview/ImageViewWidget.h"
#include "shell/main/MainWindow.h"
#include "shell/panels/ZTLibBrowser.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace albumen {

// Builds the text, spine and calendar tabs, fills them from the selected object and turns what the
// user does in them into document commands. The controls carry a tag number, and TextClick,
// SpineClick and CalendariumClick switch on it, look up the selected object anew and return when
// it is of another kind. The fill functions go the other way and do not raise FUpdateCount
// themselves, so it has to be up already while they run, or setting a control could send a
// command. Opacity is the special case: it changes the spine live and is turned into a single undo
// step later.
const std::uint16_t CalendarLanguageIds[CalendarLanguageCount] = {0x407, 0x409, 0x40C, 0x40A, 0x410,
    0x816, 0x413, 0x406, 0x41D, 0x414, 0x41F, 0x419, 0x415, 0x40E, 0x405, 0x40D, 0x408, 0x402};

namespace {

constexpr int kHebrewCalendar = 0x40D;

// The mask drops the alpha byte and the zero padding keeps six digits: 0xFF00AB0C becomes
// "#00AB0C".
QString hexRgb(std::uint32_t rgb)
{
    return QStringLiteral("#%1").arg(rgb & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

// The text colour of a simple style as ARGB (the automatic colour is black).
std::uint32_t textColorOf(const QColor& color)
{
    return color.isValid() ? std::uint32_t(color.rgb()) : 0xFF000000u;
}

} // namespace

QString SimpleTextRecord(const QString& font, const QString& size, int style, int alignment,
    std::uint32_t rgb, const QString& text, int currentSize)
{
    // A size of 0 would give an invisible text: below 1 the text keeps its size.
    bool ok = false;
    // Text that is no whole number, such as "" or "12.5", leaves ok false, so the current size is
    // sent in its place.
    const int points = size.trimmed().toInt(&ok);
    const QString sent = ok && points >= 1 ? QString::number(points) : QString::number(currentSize);
    // The text stands last, so a semicolon typed into it does not shift the fields before it. Bold
    // italic centred red text gives "Arial;12;3;1;#FF0000;Hello".
    return font + u';' + sent + u';' + QString::number(style) + u';' + QString::number(alignment)
        + u';' + hexRgb(rgb) + u';' + text;
}

int SpineAlphaPercent(std::uint32_t argb)
{
    // The alpha is the top byte. 128 is 50.2 percent and shows as 50.
    return int(std::nearbyint((argb >> 24) * 100.0 / 255.0));
}

std::uint8_t SpineAlphaByte(int percent)
{
    // The clamp keeps a value outside 0 to 100 from wrapping in the eight-bit cast. The division
    // rounds down, 50 giving 127, but the loss is under 0.4 percent, so SpineAlphaPercent turns
    // the byte back into the same shown value.
    return std::uint8_t(std::clamp(percent, 0, 100) * 255 / 100);
}

// The month is the zero-based row of the month list and the language is hexadecimal without a
// prefix: year 2025, month 0 and language 1031 give "cal_year=2025|cal_month=0|cal_language=407".
QString CalendarSetupText(const QString& year, int month, int languageId)
{
    return QStringLiteral("cal_year=%1|cal_month=%2|cal_language=%3")
        .arg(year)
        .arg(month)
        .arg(QString::number(languageId, 16).toUpper());
}

// ---- building ---------------------------------------------------------------------------------

void TfmTools::buildTextTab()
{
    tsText = new QWidget(PageControl);
    tsText->setObjectName(QStringLiteral("tsText"));
    auto* grid = new QGridLayout(tsText);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setVerticalSpacing(3);
    // The tag is captured by value, so the button calls TextClick with the same number that
    // fillText later reads from its component tag to decide whether it is enabled.
    auto tool = [this](const char* name, int tag, bool checkable) {
        QToolButton* button = speedButton(tsText, name, tag, checkable);
        connect(button, &QToolButton::clicked, this, [this, tag] {
            if (FUpdateCount == 0)
                TextClick(tag);
        });
        return button;
    };
    sbtTextAlignTop = tool("sbtTextAlignTop", 1, true);
    sbtTextAlignMiddle = tool("sbtTextAlignMiddle", 2, true);
    sbtTextAlignBottom = tool("sbtTextAlignBottom", 3, true);
    editTextQuick = new QLineEdit(tsText);
    editTextQuick->setObjectName(QStringLiteral("editTextQuick"));
    SetComponentTag(editTextQuick, 4);
    // Typing sends nothing to the document; it just unlocks the settings. The text goes out on
    // Enter or when the field loses the focus, both caught by the event filter.
    connect(editTextQuick, &QLineEdit::textChanged, this, [this] { editTextQuickChange(); });
    editTextQuick->installEventFilter(this);
    cbTextFont = new TZTFontComboBox(tsText);
    cbTextFont->setObjectName(QStringLiteral("cbTextFont"));
    cbTextFont->setMaxVisibleItems(16);
    SetComponentTag(cbTextFont, 5);
    cbTextFont->OnChange = [this](QObject*) {
        if (FUpdateCount == 0)
            TextClick(5);
    };
    cbTextSize = new QComboBox(tsText);
    cbTextSize->setObjectName(QStringLiteral("cbTextSize"));
    SetEditableWithMaxLength(cbTextSize, 3);
    // A typed size is used without being added to the list.
    cbTextSize->setInsertPolicy(QComboBox::NoInsert);
    cbTextSize->setMaxVisibleItems(16);
    // The filter goes on the inner line edit, because that is the widget eventFilter compares with
    // for the size box's keys and its loss of focus.
    cbTextSize->lineEdit()->installEventFilter(this);
    cbTextSize->setFixedWidth(52);
    SetComponentTag(cbTextSize, 6);
    // This covers a choice from the list. A typed size reaches TextClick through Enter or the loss
    // of focus in eventFilter.
    connect(cbTextSize, &QComboBox::activated, this, [this] {
        if (FUpdateCount == 0)
            TextClick(6);
    });
    sbtTextBold = tool("sbtTextBold", 7, true);
    sbtTextItalic = tool("sbtTextItalic", 8, true);
    sbtTextUnderline = tool("sbtTextUnderline", 9, true);
    // The three share one tag because TextClick reads the state of the buttons and not which one
    // was clicked.
    sbtTextLeft = tool("sbtTextLeft", 10, true);
    sbtTextCenter = tool("sbtTextCenter", 10, true);
    sbtTextRight = tool("sbtTextRight", 10, true);
    // one of the three alignments is always down
    auto* alignment = new QButtonGroup(tsText);
    alignment->setExclusive(true);
    for (QToolButton* button : {sbtTextLeft, sbtTextCenter, sbtTextRight})
        alignment->addButton(button);
    sbtTextColor = new TZTColorButton2(tsText);
    sbtTextColor->setObjectName(QStringLiteral("sbtTextColor"));
    sbtTextColor->setFixedSize(24, 22);
    SetComponentTag(sbtTextColor, 11);
    sbtTextColor->OnColorSelect = [this](QObject*) {
        if (FUpdateCount == 0)
            TextClick(11);
    };
    btTextEdit = pushButton(tsText, "btTextEdit", 12);
    btTextClear = pushButton(tsText, "btTextClear", 13);
    for (QPushButton* button : {btTextEdit, btTextClear}) {
        const int tag = ComponentTag(button);
        connect(button, &QPushButton::clicked, this, [this, tag] { TextClick(tag); });
    }

    auto* vertical = new QHBoxLayout;
    vertical->setSpacing(1);
    for (QWidget* w : {sbtTextAlignTop, sbtTextAlignMiddle, sbtTextAlignBottom})
        vertical->addWidget(w);
    vertical->addStretch(1);
    auto* font = new QHBoxLayout;
    font->addWidget(cbTextFont, 1);
    font->addWidget(cbTextSize);
    auto* style = new QHBoxLayout;
    style->setSpacing(1);
    // The casts give the braced list one element type; QToolButton and TZTColorButton2 pointers
    // side by side would not compile.
    for (QWidget* w : {static_cast<QWidget*>(sbtTextBold), static_cast<QWidget*>(sbtTextItalic),
             static_cast<QWidget*>(sbtTextUnderline), static_cast<QWidget*>(sbtTextLeft),
             static_cast<QWidget*>(sbtTextCenter), static_cast<QWidget*>(sbtTextRight),
             static_cast<QWidget*>(sbtTextColor)})
        style->addWidget(w);
    style->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btTextEdit);
    buttons->addWidget(btTextClear);
    grid->addLayout(vertical, 0, 0);
    grid->addWidget(editTextQuick, 1, 0);
    grid->addLayout(font, 2, 0);
    grid->addLayout(style, 3, 0);
    grid->addLayout(buttons, 4, 0);
    // The empty row below takes the spare height and keeps the controls at the top of the tab.
    grid->setRowStretch(5, 1);
    PageControl->addTab(tsText, QString());
}

void TfmTools::buildSpineTab()
{
    tsSpine = new QWidget(PageControl);
    tsSpine->setObjectName(QStringLiteral("tsSpine"));
    auto* grid = new QGridLayout(tsSpine);
    grid->setContentsMargins(4, 4, 4, 4);
    chkbSpineColor = new QCheckBox(tsSpine);
    chkbSpineColor->setObjectName(QStringLiteral("chkbSpineColor"));
    SetComponentTag(chkbSpineColor, 0);
    // No check of FUpdateCount is needed in the spine tab's connections, since SpineClick makes it
    // itself.
    connect(chkbSpineColor, &QCheckBox::clicked, this, [this] { SpineClick(0); });
    sbtSpineColor = new TZTColorButton2(tsSpine);
    sbtSpineColor->setObjectName(QStringLiteral("sbtSpineColor"));
    sbtSpineColor->setFixedSize(24, 22);
    SetComponentTag(sbtSpineColor, 1);
    sbtSpineColor->OnColorSelect = [this](QObject*) { SpineClick(1); };
    seditSpineAlpha = new TJvxSliderSpinEdit(tsSpine);
    seditSpineAlpha->setObjectName(QStringLiteral("seditSpineAlpha"));
    seditSpineAlpha->SetMinValue(0);
    seditSpineAlpha->SetMaxValue(100);
    seditSpineAlpha->SetIncrement(1);
    seditSpineAlpha->SetValueAdd(UnitSuffix(UnitWord::Percent));
    // Set before the callbacks are assigned below, so the starting value does not reach
    // SpineClick.
    seditSpineAlpha->SetValue(100);
    seditSpineAlpha->setFixedWidth(80);
    SetComponentTag(seditSpineAlpha, 2);
    seditSpineAlpha->installEventFilter(this);
    // One callback serves the four events. SpinState tells SpineClick whether a spin is about to
    // start, is running or has ended, or whether the value was typed.
    auto alpha = [this](QObject*) { SpineClick(2, seditSpineAlpha->SpinState()); };
    seditSpineAlpha->OnChange = alpha;
    seditSpineAlpha->OnBeforeSpin = alpha;
    seditSpineAlpha->OnSpin = alpha;
    seditSpineAlpha->OnAfterSpin = alpha;
    btSpineEdit = pushButton(tsSpine, "btSpineEdit", 3);
    btSpineClear = pushButton(tsSpine, "btSpineClear", 4);
    for (QPushButton* button : {btSpineEdit, btSpineClear}) {
        const int tag = ComponentTag(button);
        connect(button, &QPushButton::clicked, this, [this, tag] { SpineClick(tag); });
    }
    auto* colour = new QHBoxLayout;
    colour->addStretch(1);
    colour->addWidget(sbtSpineColor);
    colour->addWidget(seditSpineAlpha);
    colour->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btSpineEdit);
    buttons->addWidget(btSpineClear);
    // the check box stands centred over the colour controls
    grid->addWidget(chkbSpineColor, 0, 0, Qt::AlignHCenter);
    grid->addLayout(colour, 1, 0);
    grid->addLayout(buttons, 2, 0);
    grid->setRowStretch(3, 1);
    PageControl->addTab(tsSpine, QString());
}

void TfmTools::buildCalendarTab()
{
    tsCalendarium = new QWidget(PageControl);
    tsCalendarium->setObjectName(QStringLiteral("tsCalendarium"));
    auto* grid = new QGridLayout(tsCalendarium);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setVerticalSpacing(3);
    // The activated signal reports a choice by the user and not a change of index by the program,
    // so refilling the lists does not send the set-up.
    auto combo = [this](const char* name, int tag, int rows) {
        auto* box = new QComboBox(tsCalendarium);
        box->setObjectName(QLatin1String(name));
        box->setMaxVisibleItems(rows);
        SetComponentTag(box, tag);
        connect(box, &QComboBox::activated, this, [this, tag] {
            if (FUpdateCount == 0)
                CalendariumClick(tag);
        });
        return box;
    };
    cbCalYear = combo("cbCalYear", 0, 10);
    cbCalMonth = combo("cbCalMonth", 1, 12);
    cbCalLanguage = combo("cbCalLanguage", 2, 12);
    // Offers eleven years, for example 2025 to 2035. The list is made once here; fillCalendar
    // inserts a book's year when it is not among them.
    const int year = QDate::currentDate().year();
    for (int i = 0; i <= 10; ++i)
        cbCalYear->addItem(QString::number(year + i));
    sbtCalStyle = new TZTDropDownButton(tsCalendarium);
    sbtCalStyle->setObjectName(QStringLiteral("sbtCalStyle"));
    sbtCalStyle->setFixedSize(112, 48);
    sbtCalStyle->setAutoRaise(false);
    SetComponentTag(sbtCalStyle, 4);
    connect(sbtCalStyle, &QToolButton::clicked, this, [this] {
        if (FUpdateCount == 0)
            CalendariumClick(4);
    });
    btCalEdit = pushButton(tsCalendarium, "btCalEdit", 5);
    btCalDate = pushButton(tsCalendarium, "btCalDate", 6);
    for (QPushButton* button : {btCalEdit, btCalDate}) {
        const int tag = ComponentTag(button);
        connect(button, &QPushButton::clicked, this, [this, tag] { CalendariumClick(tag); });
    }
    auto label = [this](const char* name) {
        auto* l = new QLabel(tsCalendarium);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    grid->addWidget(label("labCalYear"), 0, 0);
    grid->addWidget(cbCalYear, 0, 1);
    grid->addWidget(label("labCalMonth"), 1, 0);
    grid->addWidget(cbCalMonth, 1, 1);
    grid->addWidget(label("labCalLanguage"), 2, 0);
    grid->addWidget(cbCalLanguage, 2, 1);
    grid->addWidget(sbtCalStyle, 3, 0, 1, 2, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    buttons->addStretch(1);
    buttons->addWidget(btCalEdit);
    buttons->addWidget(btCalDate);
    buttons->addStretch(1);
    grid->addLayout(buttons, 4, 0, 1, 2);
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(1, 1);
    PageControl->addTab(tsCalendarium, QString());
}

// CalendariumClick calls both functions without testing them, and an empty std::function throws
// when called, so they must be set before the calendar tab is used. The parent window for the
// dates editor is looked up at the time of the call, not here.
void TfmTools::installEditorSeams()
{
    EditCalendarStyle = [](const QString& caption, TZTClipart& document, QString& style) {
        return ExecuteStyleEditor(caption, document, style);
    };
    EditSpecialDates = [this](const QString& table) { return EditDates(table, window()); };
}

void TfmTools::initializeTabs()
{
    UpdateGuard guard(FUpdateCount);
    // Clearing the list loses the selection, so the row is kept and set again afterwards. On the
    // first run it is -1, which leaves no month selected until fillCalendar picks one.
    const int month = cbCalMonth->currentIndex();
    cbCalMonth->clear();
    const QStringList months = Text(QStringLiteral("TxtMonths")).split(u';');
    // The list gets twelve rows even if the language text is shorter, because the row number is
    // the month that is sent. A month without a name shows its number, the fifth one "5".
    for (int i = 0; i < 12; ++i)
        cbCalMonth->addItem(i < months.size() ? months[i] : QString::number(i + 1));
    cbCalMonth->setCurrentIndex(month);
    // Only the languages with an identifier: a longer list in the language file names
    // languages no calendar knows.
    const int language = cbCalLanguage->currentIndex();
    cbCalLanguage->clear();
    const QStringList names = Text(QStringLiteral("TxtCalLanguage")).split(u';');
    const bool noHebrew
        = ReadConfigValue(QStringLiteral("nohebrewcalendar"), QStringLiteral("settings")) == u"1";
    // The names are taken by position in the identifier table, not by row. Without Hebrew, which
    // stands at position 15, row 15 holds 0x408 with the name at position 16. That is why the
    // identifier is stored with the row and read back from there instead of being worked out from
    // the row number.
    for (int i = 0; i < CalendarLanguageCount; ++i) {
        if (noHebrew && CalendarLanguageIds[i] == kHebrewCalendar)
            continue;
        cbCalLanguage->addItem(i < names.size() && !names[i].isEmpty()
                ? names[i]
                : QString::number(CalendarLanguageIds[i], 16).toUpper(),
            int(CalendarLanguageIds[i]));
    }
    // If the list has become shorter, the last row is taken: old row 17 of a list now holding 17
    // entries becomes 16. With nothing selected before, -1 stays -1.
    cbCalLanguage->setCurrentIndex(std::min(language, cbCalLanguage->count() - 1));
}

void TfmTools::setupFonts()
{
    UpdateGuard guard(FUpdateCount);
    QStringList fonts;
    ReadConfigList(QStringLiteral("fonts"), fonts);
    cbTextFont->SetFilter(fonts);
    // A value other than "0" turns this on.
    cbTextFont->SetUseFonts(
        ReadConfigValue(QStringLiteral("ttfpreview"), QStringLiteral("fonts")) != u"0");
    const QString font = ReadConfigValue(QStringLiteral("default"), QStringLiteral("fonts"));
    if (!font.isEmpty())
        cbTextFont->SetFontName(font);
    // If no font is selected after the configured default was tried, the first one in the list is
    // taken.
    if (cbTextFont->currentIndex() < 0 && cbTextFont->count() > 0)
        cbTextFont->setCurrentIndex(0);
    // the list drops down as wide as font and size box together
    cbTextFont->view()->setMinimumWidth(cbTextSize->geometry().right() - cbTextFont->x());
    cbTextSize->clear();
    // Blank pieces are left out: "8;;10; 12" gives 8, 10 and 12, and an empty setting leaves the
    // list empty.
    for (const QString& size :
        ReadConfigValue(QStringLiteral("sizes"), QStringLiteral("fonts")).split(u';'))
        if (!size.trimmed().isEmpty())
            cbTextSize->addItem(size.trimmed());
    const QString size = ReadConfigValue(QStringLiteral("defaultsize"), QStringLiteral("fonts"));
    const int index = cbTextSize->findText(size);
    // A default size that is not in the list falls back to the first row, and an empty list to no
    // selection.
    cbTextSize->setCurrentIndex(index >= 0 ? index : (cbTextSize->count() > 0 ? 0 : -1));
}

void TfmTools::placeDateButtons()
{
    TFBEdit* document = Document();
    const bool dates = document
        && document->StyleValue(QStringLiteral("controls"), QStringLiteral("dateedit")) == u"1";
    // Side by side they meet at the style button's centre; alone the edit button is centred
    // under it (the row's stretches do both).
    btCalDate->setVisible(dates);
    // Equal widths put the seam between the two buttons in the middle of the row. The size hints
    // are used because they do not depend on a width fixed by an earlier call.
    if (dates) {
        const int width = std::max(btCalEdit->sizeHint().width(), btCalDate->sizeHint().width());
        btCalEdit->setFixedWidth(width);
        btCalDate->setFixedWidth(width);
    } else {
        // Fixing the width set both the minimum and the maximum, so both have to be released for
        // the button to return to its natural width.
        btCalEdit->setMinimumWidth(0);
        btCalEdit->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

// ---- filling ----------------------------------------------------------------------------------

void TfmTools::fillText(TFBTextObject& text)
{
    // Two levels decide what can be used. The vertical alignment and the clear button need some
    // text, while font, size, style and colour need a simple one. A rich text therefore keeps its
    // top, middle and bottom buttons but has bold disabled.
    const bool filled = !text.IsEmpty();
    const bool simple = filled && text.TextKind() == u"simple";
    for (QWidget* control : tsText->findChildren<QWidget*>()) {
        // The edit button and the quick field keep their state here: they are the ways to put text
        // into an empty object.
        if (control == btTextEdit || control == editTextQuick
            || !(qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control)))
            continue;
        const int tag = ComponentTag(control);
        control->setEnabled((tag >= 1 && tag <= 3) || tag == 13 ? filled : simple);
    }
    // A rich text shows an empty field. The cleared modified flag then tells eventFilter that the
    // user has not typed, so leaving the field does not overwrite that text.
    editTextQuick->setText(text.TextKind() == u"simple" ? text.Text() : QString());
    editTextQuick->setModified(false);
    const int vertical = text.Alignment();
    sbtTextAlignTop->setChecked(vertical == 0);
    sbtTextAlignMiddle->setChecked(vertical == 1);
    sbtTextAlignBottom->setChecked(vertical == 2);
    const auto& style = text.SimpleStyle();
    cbTextFont->SetFontName(style.fontName);
    // The size is written as text rather than picked from the list, so one that is not on offer
    // still shows. A fraction is rounded, 11.6 to 12.
    cbTextSize->setEditText(QString::number(int(std::nearbyint(style.size))));
    sbtTextBold->setChecked(style.style & 1);
    sbtTextItalic->setChecked(style.style & 2);
    sbtTextUnderline->setChecked(style.style & 4);
    // In an exclusive group, pressing one button releases the others, and releasing the one that
    // is down is ignored. The three calls therefore end right in this order whichever button was
    // down before.
    sbtTextLeft->setChecked(style.alignment == 0);
    sbtTextCenter->setChecked(style.alignment == 1);
    sbtTextRight->setChecked(style.alignment == 2);
    sbtTextColor->SetColor(textColorOf(style.color));
}

void TfmTools::fillSpine(TFBSpineObject& spine)
{
    // A pending opacity belongs to the colour remembered with it. If it survived into another
    // spine, flushSpineAlpha would put the earlier spine's colour on the new one.
    m_alphaPending = false;
    chkbSpineColor->setChecked(spine.Type() == u"color");
    sbtSpineColor->SetColor(spine.Color());
    seditSpineAlpha->SetValue(SpineAlphaPercent(spine.Color()));
}

void TfmTools::updateSpineStates()
{
    // With nothing selected the cast gives null and the clear button is disabled.
    auto* spine = dynamic_cast<TFBSpineObject*>(selectedObject());
    const bool coloured = chkbSpineColor->isChecked();
    sbtSpineColor->setEnabled(coloured);
    seditSpineAlpha->setEnabled(coloured);
    btSpineClear->setEnabled(spine && !spine->IsEmpty());
}

// The calendar passed in is not used: year, month and language come from the options of the book.
// A book must be open, as the document is used without a test.
void TfmTools::fillCalendar(TFBCalendariumObject&)
{
    TFBEdit* document = Document();
    const TZTHashList& options = document->Options;
    // The year and language the calendar shows, also before any was chosen; a book made in
    // another year keeps its year on offer.
    const QString year = QString::number(CalendarYear(options));
    int yearIndex = cbCalYear->findText(year);
    if (yearIndex < 0 && !year.isEmpty() && year.toInt() > 0) {
        int at = 0;
        // The rows stay in ascending order. With 2025 to 2035 on offer, 2023 goes in at row 0 and
        // 2040 after the last one.
        while (at < cbCalYear->count() && cbCalYear->itemText(at).toInt() < year.toInt())
            ++at;
        cbCalYear->insertItem(at, year);
        yearIndex = at;
    }
    cbCalYear->setCurrentIndex(yearIndex);
    bool ok = false;
    const int month = options.GetValue(QStringLiteral("cal_month")).trimmed().toInt(&ok);
    // A missing, unreadable or out-of-range month selects the first row; "12" does so too, since
    // the rows run from 0 to 11.
    cbCalMonth->setCurrentIndex(ok && month >= 0 && month < cbCalMonth->count() ? month : 0);
    // A language that has no row, such as Hebrew when it is switched off, gives -1 and shows no
    // selection. sendCalendarSetup relies on that to leave the book's language alone.
    cbCalLanguage->setCurrentIndex(cbCalLanguage->findData(int(CalendarLanguage(options))));
    updateCalendarStylePicture();
}

// ---- text tab ---------------------------------------------------------------------------------

void TfmTools::TextClick(int tag)
{
    // The selection is read at the time of the click, so the command goes to the object selected
    // now. Without an open book or a selected text nothing is sent.
    TFBEdit* document = Document();
    auto* text = document ? dynamic_cast<TFBTextObject*>(document->Selected) : nullptr;
    if (!text)
        return;
    switch (tag) {
    case 1:
    case 2:
    case 3:
        // Tags 1 to 3 become 0 to 2, the same values fillText compares Alignment with.
        document->TextCommand(2, QString::number(tag - 1), text);
        break;
    case 12:
        // The two commands go out in this order, and not at all when the editor returns false.
        if (EditTextObject(text)) {
            document->TextCommand(1, {}, text);
            document->TextCommand(3, {}, text);
        }
        break;
    case 13:
        document->TextCommand(0, {}, text);
        break;
    default:
        if (tag >= 4 && tag <= 11) {
            // A click on one setting sends them all, since the record holds the complete simple
            // style and the text. The style is a sum of bits: bold with underline is 1 + 4 = 5.
            // Right alignment needs no test of its own, because one of the three buttons is down.
            const int style = (sbtTextBold->isChecked() ? 1 : 0)
                + (sbtTextItalic->isChecked() ? 2 : 0) + (sbtTextUnderline->isChecked() ? 4 : 0);
            const int alignment = sbtTextLeft->isChecked() ? 0 : sbtTextCenter->isChecked() ? 1 : 2;
            document->TextCommand(4,
                SimpleTextRecord(cbTextFont->currentText(), cbTextSize->currentText(), style,
                    alignment, sbtTextColor->Color(), editTextQuick->text(),
                    int(std::nearbyint(text->SimpleStyle().size))),
                text);
            editTextQuick->setModified(false);
        }
        break;
    }
}

// The bold button stands for the state fillText left: disabled means the text is empty or rich.
// Once it is enabled, further typing skips the loop, and emptying the field again does not lock
// the controls.
void TfmTools::editTextQuickChange()
{
    if (FUpdateCount > 0)
        return;
    // Typing into an empty or rich text offers the settings of a simple one.
    if (!sbtTextBold->isEnabled() && !editTextQuick->text().isEmpty())
        for (QWidget* control : tsText->findChildren<QWidget*>())
            if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control))
                control->setEnabled(true);
}

bool TfmTools::cbTextSizeKeyPress(int key, const QString& typed)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (cbTextSize->currentText().isEmpty())
            return false; // passed on
        TextClick(6);
        return true;
    }
    // Backspace brings a control character as its text, which the digit test below would refuse.
    // Keys without text, such as the arrows, pass as well.
    if (key == Qt::Key_Backspace || typed.isEmpty())
        return false;
    // The digits 0 to 9 go through to the field; "a" or "." is swallowed by returning true.
    for (const QChar c : typed)
        if (c < u'0' || c > u'9')
            return true; // refused
    return false;
}

bool TfmTools::editTextQuickKeyPress(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    TextClick(4);
    return true;
}

// ---- spine tab --------------------------------------------------------------------------------

std::uint32_t TfmTools::spineColorWithAlpha(std::uint32_t rgb) const
{
    // At 50 percent the alpha is 127, so the colour 0xFFFF0000 becomes 0x7FFF0000. The alpha
    // passed in is discarded.
    const int percent = int(std::nearbyint(seditSpineAlpha->Value()));
    return (std::uint32_t(SpineAlphaByte(percent)) << 24) | (rgb & 0xFFFFFFu);
}

void TfmTools::SpineClick(int tag, int spinState)
{
    // Filling the tab sets the opacity control, whose callbacks lead here; without this test the
    // spine would be recoloured by its own display.
    if (FUpdateCount > 0)
        return;
    TFBEdit* document = Document();
    auto* spine = document ? dynamic_cast<TFBSpineObject*>(document->Selected) : nullptr;
    if (!spine)
        return;
    const QString type
        = chkbSpineColor->isChecked() ? QStringLiteral("color") : QStringLiteral("none");
    // Eight digits with the alpha first, padded with zeros: 0x7FFF0000 gives "#7FFF0000".
    auto colourText = [](std::uint32_t argb) {
        return QStringLiteral("#%1").arg(argb, 8, 16, QLatin1Char('0')).toUpper();
    };
    switch (tag) {
    case 0:
        // A typed opacity still waiting is sent first as a step of its own, so that it is not
        // mixed into this command. The same holds for the colour below.
        flushSpineAlpha();
        updateSpineStates();
        document->SpineCommand(
            2, type + u';' + colourText(spineColorWithAlpha(spine->Color())), spine);
        break;
    case 1:
        flushSpineAlpha();
        document->SpineCommand(
            2, type + u';' + colourText(spineColorWithAlpha(sbtSpineColor->Color())), spine);
        break;
    case 2: {
        // Three ways lead through this case. Enter and leaving the field close a typed value, a
        // spin runs from state 1 through 3 to 2, and other changes are typed ones that wait in
        // m_alphaPending.
        if (spinState == -1 || spinState == 4) {
            // Enter or leaving the field: a typed value becomes one undo step
            flushSpineAlpha();
            break;
        }
        if (spinState == 1) {
            // the spin's one undo step, taken before the first live change
            flushSpineAlpha();
            m_spinning = true;
            // The command carries the spine's unchanged colour. The steps of the spin then set the
            // colour directly, so undoing returns to the colour from before the spin.
            document->SpineCommand(2, type + u';' + colourText(spine->Color()), spine);
        } else if (!m_spinning && !m_alphaPending) {
            // The first typed change remembers the colour. Typing 5 and then 50 keeps the original
            // from before the 5, because the flag is already set at the second change.
            m_alphaPending = true;
            m_alphaOriginal = spine->Color();
        }
        // the page follows the control live
        spine->SetColor(spineColorWithAlpha(spine->Color()));
        // The flag falls after the last live change, so the end of the spin is not taken for a
        // typed value.
        if (spinState == 2)
            m_spinning = false;
        break;
    }
    case 3:
        if (EditSpineObject(spine)) {
            document->SpineCommand(1, {}, spine);
            document->SpineCommand(3, {}, spine);
        }
        break;
    case 4:
        document->SpineCommand(0, {}, spine);
        break;
    default:
        break;
    }
}

void TfmTools::flushSpineAlpha()
{
    if (!m_alphaPending)
        return;
    // Cleared before the command goes out, so that a further call, for instance when the field
    // loses the focus after Enter, finds nothing left to send.
    m_alphaPending = false;
    auto* spine = dynamic_cast<TFBSpineObject*>(selectedObject());
    if (!spine)
        return;
    // The wanted colour must be worked out before the old one is put back. With 0xFF336699 before
    // and 40 typed, the alpha is 102, the page shows 0x66336699, the spine returns to 0xFF336699
    // and the command carries "#66336699".
    const std::uint32_t wanted = spineColorWithAlpha(spine->Color());
    // The undo step must keep the colour from before the typing.
    spine->SetColor(m_alphaOriginal);
    const QString type
        = chkbSpineColor->isChecked() ? QStringLiteral("color") : QStringLiteral("none");
    Document()->SpineCommand(2,
        type + u';' + QStringLiteral("#%1").arg(wanted, 8, 16, QLatin1Char('0')).toUpper(), spine);
}

bool TfmTools::seditSpineAlphaKeyPress(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    // The value is sent before the focus moves to the page. The loss of focus then reaches
    // SpineClick with -1 and finds nothing pending.
    SpineClick(2, 4);
    if (TfrmMain* main = MainForm(); main && main->Image)
        main->Image->setFocus(Qt::OtherFocusReason);
    return true;
}

bool TfmTools::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Returning true keeps the key from the control; a key that the handlers do not take goes
        // on to the base class and the field.
        if (watched == cbTextSize->lineEdit() && cbTextSizeKeyPress(key->key(), key->text()))
            return true;
        if (watched == editTextQuick && editTextQuickKeyPress(key->key()))
            return true;
        if (watched == seditSpineAlpha && seditSpineAlphaKeyPress(key->key()))
            return true;
    } else if (event->type() == QEvent::FocusOut && FUpdateCount == 0) {
        // Leaving a field counts as confirming it, but not while the tab is being filled: a fill
        // can disable the focused field, which takes the focus from it, and that must not send a
        // command.
        if (watched == cbTextSize->lineEdit()) {
            TextClick(6);
        } else if (watched == editTextQuick) {
            // Leaving the field of a rich text untouched must not turn it into an empty
            // simple text; a simple text is sent again, changed or not.
            auto* text = dynamic_cast<TFBTextObject*>(selectedObject());
            if (text && (text->TextKind() == u"simple" || editTextQuick->isModified()))
                TextClick(4);
        } else if (watched == seditSpineAlpha) {
            SpineClick(2, -1);
        }
    }
    return QFrame::eventFilter(watched, event);
}

// ---- calendar tab -----------------------------------------------------------------------------

void TfmTools::sendCalendarSetup()
{
    TFBEdit* document = Document();
    if (!document)
        return;
    // No entry fits the book's language: it keeps the one it has.
    const int language = cbCalLanguage->currentIndex() < 0
        ? int(CalendarLanguage(document->Options))
        : cbCalLanguage->currentData().toInt();
    // The three values travel together, so a change to one list sends the other two as they are
    // shown. A month list without a selection counts as month 0. A Hebrew book whose language has
    // no row sends 0x40D again.
    document->CalendarCommand(0,
        CalendarSetupText(
            cbCalYear->currentText(), std::max(0, cbCalMonth->currentIndex()), language));
}

void TfmTools::CalendariumClick(int tag)
{
    // Waiting events run first and may change the selection or close the book, so the document and
    // the calendar have to be looked up after this call.
    QApplication::processEvents();
    TFBEdit* document = Document();
    auto* calendar = document ? dynamic_cast<TFBCalendariumObject*>(document->Selected) : nullptr;
    if (!calendar)
        return;
    switch (tag) {
    case 0:
    case 1:
    case 2:
        sendCalendarSetup();
        break;
    case 4:
        chooseCalendarStyle();
        break;
    case 5: {
        QString style;
        if (EditCalendarStyle(
                Text(QStringLiteral("TxtCaptionCalendarium")), calendar->Document(), style)) {
            const bool single
                = ReadUserIniString(QStringLiteral("common"), QStringLiteral("singlecalendaredit"))
                == u"1";
            if (single) {
                // The editor worked on a copy: this calendar takes the style here, inside
                // one undo step that holds it as it was; the command adds the refresh.
                TFBUndoStep step(*document, 40);
                // The state is recorded before the calendar takes the style; the other way round
                // the step would hold the new style. The step object stays alive until the command
                // has been sent.
                if (step.Recording() && calendar->KeyStore())
                    step.Record(7, calendar->KeyStore()->Id + u';');
                calendar->SetCalendarStyle(u'|' + style);
                document->CalendarCommand(2, u'|' + style);
            } else {
                document->CalendarCommand(1, u'|' + style);
            }
        }
        break;
    }
    case 6:
        // The set-up goes out with its values unchanged once the dates were accepted.
        if (EditSpecialDates(QStringLiteral("{home}\\dates.dbf")))
            sendCalendarSetup();
        break;
    default:
        break;
    }
    // Reached after a cancelled editor too. The function looks the selection up again, so it does
    // not depend on the calendar pointer above.
    updateCalendarStylePicture();
}

void TfmTools::CalendarStyleThumb(TZTLibBrowserItem& item, TZTFileStream& stream)
{
    try {
        auto* calendar = dynamic_cast<TFBCalendariumObject*>(selectedObject());
        TChunkMgr& chunks = stream.ChunkMgr();
        // The order matters: the header has to be read before its identifier can be compared. An
        // entry that does not start with a DATA chunk returns here without a picture.
        if (!calendar || !m_thumbDocument || !chunks.ReadChunkHeader()
            || !TChunkMgr::SameId(chunks.Header.Id, "DATA"))
            return;
        const QString sheets
            = QString::fromUtf8(stream.ReadString(chunks.Header.Size, true, DataBlockPassword));
        // The copy takes the style; the book's calendar is never touched.
        m_thumbDocument->SetStyleText(sheets);
        // The size is taken after the style was applied, since it is read from the drawing as it
        // is now.
        const QSize size = CalendarThumbSize(m_thumbDocument->Width, m_thumbDocument->Height);
        if (size.isEmpty())
            return;
        Bitmap32 bitmap(CheckerBoard(size, 4));
        m_thumbDocument->DrawToBitmap(bitmap, Rect(0, 0, size.width(), size.height()), true);
        item.Bitmap = bitmap.image();
    } catch (const std::exception& error) {
        // A failing entry is logged and stays without a picture, and the exception does not reach
        // the picker.
        DebugLog(QStringLiteral("calendar style thumbnail: ") + QString::fromUtf8(error.what()));
    }
}

void TfmTools::chooseCalendarStyle()
{
    auto* calendar = dynamic_cast<TFBCalendariumObject*>(selectedObject());
    TFBEdit* document = Document();
    if (!calendar || !document)
        return;
    TZTLibBrowser picker(this);
    picker.LibraryMode = true;
    picker.Items << ExpandPath(QStringLiteral("{styledir}\\calendar.sty"));
    // The copy lives as long as the picker runs. CalendarStyleThumb applies one style after
    // another to it and returns at once when it is gone.
    m_thumbDocument = std::make_unique<TZTClipart>();
    m_thumbDocument->Assign(calendar->Document());
    m_thumbDocument->SetScriptEngine(calendar->Document().ScriptEngine());
    picker.OnItem = [this](TZTLibBrowser&, TZTLibBrowserItem& item, TZTFileStream& stream) {
        CalendarStyleThumb(item, stream);
    };
    // The point is relative to the button's size: for 112 x 48 it is -14, 46. The list has one
    // column and four visible rows.
    const bool chosen = RunPicker(picker, sbtCalStyle,
        QPoint(sbtCalStyle->width() / 2 - 70, sbtCalStyle->height() - 2), 1, 4);
    m_thumbDocument.reset();
    // The selection can change while the list is open. The old pointer is just compared here, and
    // the style is dropped if another object is selected now.
    if (!chosen || !picker.ChosenItem
        || dynamic_cast<TFBCalendariumObject*>(selectedObject()) != calendar)
        return;
    try {
        // The reader is left at the DATA chunk of the chosen entry, and its header gives the
        // length for the read below.
        if (!picker.ReadItem(picker.ChosenItem->Text, "STY ", "DATA"))
            return;
        const QString sheets = QString::fromUtf8(picker.Reader->ReadString(
            picker.Reader->ChunkMgr().Header.Size, true, DataBlockPassword));
        document->CalendarCommand(1, u'|' + sheets);
    } catch (const std::exception& error) {
        DebugLog(QStringLiteral("calendar style: ") + QString::fromUtf8(error.what()));
    }
}

void TfmTools::updateCalendarStylePicture()
{
    // Emptied first, so that a failure or a selection without a calendar leaves the button without
    // a picture instead of with the last one.
    m_calendarStylePicture = QImage();
    try {
        auto* calendar = dynamic_cast<TFBCalendariumObject*>(selectedObject());
        // Leaves a margin of 8 in both directions: the 112 x 48 button gets a picture of 104 x 40.
        const QSize size = sbtCalStyle->size() - QSize(8, 8);
        if (calendar && !size.isEmpty()) {
            TZTClipart& drawing = calendar->Document();
            Bitmap32 bitmap(CheckerBoard(size, 2));
            if (drawing.Width > 0 && drawing.Height > 0) {
                // The drawing covers the box and the rest is cut off. A drawing of 200 x 100
                // becomes 104 x 52 in a box of 104 x 40; it starts at the top left, so the lower
                // 12 rows fall outside.
                const QSize filled = CalendarButtonPictureSize(drawing.Width, drawing.Height, size);
                drawing.DrawToBitmap(bitmap, Rect(0, 0, filled.width(), filled.height()), false);
            }
            m_calendarStylePicture = bitmap.image();
        }
    } catch (...) {
        // the button keeps no picture
    }
    sbtCalStyle->SetPicture(m_calendarStylePicture.isNull() ? nullptr : &m_calendarStylePicture);
}

} // namespace albumen
