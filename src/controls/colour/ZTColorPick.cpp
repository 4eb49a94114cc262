/*
 * Builds the colour dialog and keeps its controls in step around the wheel, which holds the colour
 * being edited. Grids, number fields, the hexadecimal field and the pipette write their colour to
 * the wheel; ColorWheelChange then copies the wheel's state back to the fields and the new swatch,
 * and m_updating stops that from looping. The pipette runs on a timer from the button click until
 * EndPipette, which a left press, hiding, deactivation or destruction calls. ExecuteColorPick runs
 * the dialog modally and hands the colour back on OK.
 */
#include "controls/colour/ZTColorPick.h"

#include "controls/FilterEdit.h"
#include "controls/JvxSliderSpinEdit.h"
#include "controls/XShape.h"

#include "controls/ControlColors.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/UserIni.h"
#include "foundation/ui/Cursors.h"
#include "foundation/ui/Language.h"
#include "foundation/ui/ZTCommonUtilities.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace albumen {

QIcon PipetteGlyph()
{
    QPixmap glyph(16, 16);
    // A new QPixmap has undefined contents, so it has to be cleared before the shapes are drawn
    // over it.
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setRenderHint(QPainter::Antialiasing);
    // The glass tube, the rubber bulb and the drop at the tip.
    painter.setPen(QPen(QColor(40, 40, 40), 1.2));
    painter.setBrush(QColor(190, 215, 240));
    painter.drawPolygon(QPolygonF({{2.0, 14.0}, {9.0, 5.5}, {10.5, 7.0}, {3.5, 15.0}}));
    painter.setBrush(QColor(40, 40, 40));
    painter.drawEllipse(QPointF(11.8, 4.2), 2.6, 2.6);
    painter.drawLine(QPointF(8.0, 4.5), QPointF(11.5, 8.0));
    painter.end();
    return QIcon(glyph);
}

TZTColorPick::TZTColorPick(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ZTColorPick"));
    setWindowTitle(tr("Colour"));
    setFixedSize(574, 262);

    m_wheel = new TColorWheel(this);
    m_wheel->setObjectName(QStringLiteral("ColorWheel"));
    m_wheel->setGeometry(8, 8, 196, 196);
    // This sets the wheel alone; the fields and swatches are filled when SetColor or
    // ColorWheelChange first runs.
    m_wheel->SetColor(clRed);
    m_wheel->OnChange = [this](TColorWheel*) { ColorWheelChange(); };

    auto* labOld = new QLabel(tr("Old colour"), this);
    labOld->setObjectName(QStringLiteral("labOldCOlor"));
    labOld->setGeometry(216, 8, 74, 16);
    m_shapeOld = new TXShape(this);
    m_shapeOld->setObjectName(QStringLiteral("XShapeOld"));
    m_shapeOld->setGeometry(216, 26, 70, 70);
    auto* labNew = new QLabel(tr("New colour"), this);
    labNew->setObjectName(QStringLiteral("labNewColor"));
    labNew->setGeometry(294, 8, 74, 16);
    m_shapeNew = new TXShape(this);
    m_shapeNew->setObjectName(QStringLiteral("XShapeNew"));
    m_shapeNew->setGeometry(294, 26, 70, 70);

    // The channel boxes stand in two form columns, the HTML code under the R, G and B boxes:
    // a grid keeps each column's boxes at one place, after its widest caption, in every
    // language and at every font size, and mirrors itself right to left.
    auto* panChannels = new QWidget(this);
    panChannels->setObjectName(QStringLiteral("panChannels"));
    panChannels->setGeometry(216, 106, 200, 108);
    auto* channels = new QGridLayout(panChannels);
    channels->setContentsMargins(0, 0, 0, 0);
    channels->setHorizontalSpacing(4);
    channels->setVerticalSpacing(4);
    // Each call fills two grid columns, caption and box: 0 and 1 for red, green and blue, 2 and 3
    // for hue, saturation and lightness.
    m_editR = addChannelEdit(channels, "editR", "labR", 0, 0);
    m_editG = addChannelEdit(channels, "editG", "labG", 1, 0);
    m_editB = addChannelEdit(channels, "editB", "labB", 2, 0);
    m_editH = addChannelEdit(channels, "editH", "labH", 0, 2);
    m_editS = addChannelEdit(channels, "editS", "labS", 1, 2);
    m_editL = addChannelEdit(channels, "editL", "labL", 2, 2);

    auto* labHTML = new QLabel(tr("HTML:"), panChannels);
    labHTML->setObjectName(QStringLiteral("labHTMLCode"));
    labHTML->setFixedHeight(22);
    channels->addWidget(labHTML, 3, 0);
    m_editHTMLCode = new TFilterEdit(panChannels);
    m_editHTMLCode->setObjectName(QStringLiteral("editHTMLCode"));
    m_editHTMLCode->setFixedSize(72, 22);
    // Seven characters leave room for "#" and six digits. The filter restricts characters only;
    // EditRGBHSV checks the form once editing is finished.
    m_editHTMLCode->setMaxLength(7);
    m_editHTMLCode->SetFilter(TFilter::fltOptional);
    m_editHTMLCode->SetFilterString(QStringLiteral("0123456789abcdefABCDEF#"));
    m_editHTMLCode->SetUpperCase(true);
    // The field is wider than a channel box (72 against 56 pixels), so it also spans the next
    // caption column instead of claiming all its width from the box column.
    channels->addWidget(m_editHTMLCode, 3, 1, 1, 2, Qt::AlignLeading);
    connect(
        m_editHTMLCode, &QLineEdit::editingFinished, this, [this] { EditRGBHSV(m_editHTMLCode); });

    // The button sits in a holder of its own because it is the holder that gets hidden, here or in
    // sbtColorPickClick, while the layout keeps its cell.
    auto* panColorPick = new QWidget(panChannels);
    panColorPick->setObjectName(QStringLiteral("panColorPick"));
    panColorPick->setFixedSize(26, 26);
    channels->addWidget(panColorPick, 3, 3, Qt::AlignLeading | Qt::AlignVCenter);
    m_sbtColorPick = new QToolButton(panColorPick);
    m_sbtColorPick->setObjectName(QStringLiteral("sbtColorPick"));
    m_sbtColorPick->setGeometry(0, 0, 26, 26);
    m_sbtColorPick->setAutoRaise(true);
    m_sbtColorPick->setCheckable(true);
    m_sbtColorPick->setIcon(PipetteGlyph());
    m_sbtColorPick->setToolTip(tr("Pick a colour from the screen"));
    connect(m_sbtColorPick, &QToolButton::clicked, this, [this] { sbtColorPickClick(); });
    // Without a screen to copy there is nothing to pick from; its place stays.
    panColorPick->setVisible(TScreenPipette::IsAvailable());
    QSizePolicy keep = panColorPick->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    panColorPick->setSizePolicy(keep);
    // Column 4 and row 4 are empty and take all the spare space, which keeps the boxes packed
    // together at the leading top corner.
    channels->setColumnStretch(4, 1);
    channels->setRowStretch(4, 1);

    auto* labSource = new QLabel(tr("Basic colours"), this);
    labSource->setObjectName(QStringLiteral("labSourceColors"));
    labSource->setGeometry(424, 8, 142, 16);
    m_gridSource = new TColorGrid(this);
    m_gridSource->setObjectName(QStringLiteral("ColorGridSource"));
    m_gridSource->SetColCount(8);
    m_gridSource->SetRowCount(6);
    m_gridSource->SetBlockSize(16);
    m_gridSource->SetOptions(cgoGridLines | cgoShowValueHint | cgoAllowRightPick);
    m_gridSource->SetPickCursor(crPipette);
    m_gridSource->move(424, 26);

    auto* labUser = new QLabel(tr("Your colours"), this);
    labUser->setObjectName(QStringLiteral("labUserDefinedColors"));
    labUser->setGeometry(424, 136, 142, 16);
    m_gridUser = new TColorGrid(this);
    m_gridUser->setObjectName(QStringLiteral("ColorGridUser"));
    m_gridUser->SetColCount(8);
    m_gridUser->SetRowCount(2);
    m_gridUser->SetBlockSize(16);
    m_gridUser->SetOptions(
        cgoGridLines | cgoShowValueHint | cgoShowValueName | cgoWithCursor | cgoAllowRightPick);
    m_gridUser->SetPickCursor(crPipette);
    m_gridUser->SetIniSection(QStringLiteral("colors"));
    m_gridUser->move(424, 154);
    // An empty cell (clNone) changes nothing. The colour goes straight to the wheel rather than
    // through the dialog's SetColor, which would replace the old swatch as well and leave nothing
    // to compare with.
    const auto select = [this](TColorGrid*, const TColorValue& value, Qt::MouseButton) {
        if (value.Color == clNone)
            return;
        m_wheel->SetColor(value.Color);
        ColorWheelChange();
    };
    m_gridSource->OnColorSelect = select;
    m_gridUser->OnColorSelect = select;

    auto* btAdd = new QPushButton(tr("Add"), this);
    btAdd->setObjectName(QStringLiteral("btAdd"));
    btAdd->setGeometry(424, 194, 137, 24);
    connect(btAdd, &QPushButton::clicked, this, [this] { btAddClick(); });

    auto* btOK = new QPushButton(tr("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setGeometry(386, 230, 86, 26);
    btOK->setDefault(true);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    auto* btCancel = new QPushButton(tr("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setGeometry(478, 230, 86, 26);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    m_timer.setObjectName(QStringLiteral("Timer"));
    // The pointer's colour is sampled about 20 times a second while the pipette runs.
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, [this] { TimerTimer(); });
    // When another application becomes active, the mouse grab and the override cursor have to be
    // given up. Passing this as the context ends the connection with the dialog.
    connect(
        qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive)
                EndPipette();
        });

    // Loading comes last because it needs both grids to exist with their column and row counts
    // set.
    FormCreate();
    TLanguageSource::Attach(this);
}

// Covers a dialog destroyed while picking, so that neither the application-wide cursor nor the
// running flag outlives it. After a normal hide the pipette has already stopped and this does
// nothing.
TZTColorPick::~TZTColorPick()
{
    EndPipette();
}

// Adds a caption and its 0 to 255 box side by side, the box in the column after the given one.
// Both belong to the widget that owns the grid. The label name doubles as the key for the caption,
// so a name missing from the table would give an empty label.
TJvxSliderSpinEdit* TZTColorPick::addChannelEdit(
    QGridLayout* grid, const char* name, const char* labelName, int row, int column)
{
    static const QHash<QByteArray, QString> captions = {{"labR", tr("R:")}, {"labG", tr("G:")},
        {"labB", tr("B:")}, {"labH", tr("H:")}, {"labS", tr("S:")}, {"labL", tr("L:")}};
    QWidget* owner = grid->parentWidget();
    auto* label = new QLabel(captions.value(labelName), owner);
    label->setObjectName(QString::fromLatin1(labelName));
    label->setFixedHeight(22);
    grid->addWidget(label, row, column);
    auto* edit = new TJvxSliderSpinEdit(owner);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setFixedSize(56, 22);
    grid->addWidget(edit, row, column + 1);
    edit->SetMinValue(0);
    edit->SetMaxValue(255);
    edit->SetIncrement(1);
    edit->SetGaugeVisible(false);
    // A value counts when it is spun or slid, or when the field is left.
    edit->OnSpin = [this](QObject* sender) { EditRGBHSV(sender); };
    // Both routes pass the box itself as the sender, since EditRGBHSV decides by the sender which
    // three boxes to read.
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] { EditRGBHSV(edit); });
    return edit;
}

void TZTColorPick::FormCreate()
{
    m_gridSource->LoadFromIni(
        ExpandToNativePath(QStringLiteral("{data}\\colors.dat")), QStringLiteral("colors"), 0);
    m_gridUser->SetIniFile(UserIniFileName());
    m_gridUser->LoadFromIni(UserIniFileName(), QStringLiteral("colors"), -1);
}

TColor TZTColorPick::Color() const
{
    return m_wheel->Color();
}

// Starts a comparison: wheel, old swatch and new swatch all take this colour. The edit handlers
// call the wheel's SetColor instead, which leaves the old swatch as it was.
void TZTColorPick::SetColor(TColor color)
{
    m_wheel->SetColor(color);
    m_shapeOld->SetBrushColor(ResolveControlColor(color, palette()));
    ColorWheelChange();
}

// Copies the wheel's colour to the new swatch and the fields. It must run after each wheel
// SetColor, because that call raises no OnChange.
void TZTColorPick::ColorWheelChange()
{
    if (m_updating)
        return;
    // Setting a box may report an edit. Without the flag EditRGBHSV would then read a half-filled
    // group, such as the new red with the old green, and write that mixture to the wheel.
    m_updating = true;
    const TColor c = m_wheel->Color();
    m_editHTMLCode->setText(ColorToHex(c, QString()));
    m_shapeNew->SetBrushColor(c);
    // Red is the low byte: 0x0080FF gives R 255, G 128 and B 0.
    m_editR->SetValue(int(c & 0xFF));
    m_editG->SetValue(int((c >> 8) & 0xFF));
    m_editB->SetValue(int((c >> 16) & 0xFF));
    // The wheel's 0 to 1 values are shown as 0 to 255. A hue of 0.5 is 127.5, which rounds to 128
    // in the default rounding mode.
    m_editH->SetValue(int(std::nearbyint(m_wheel->H() * 255)));
    m_editS->SetValue(int(std::nearbyint(m_wheel->S() * 255)));
    m_editL->SetValue(int(std::nearbyint(m_wheel->L() * 255)));
    m_updating = false;
}

// Turns an edit in one field into a colour for the wheel. The sender's group of three is read as a
// whole and the other group is ignored; afterwards ColorWheelChange rewrites all the fields, so
// both groups and the hexadecimal code agree again.
void TZTColorPick::EditRGBHSV(QObject* sender)
{
    if (m_updating)
        return;
    TColor color;
    if (sender == m_editR || sender == m_editG || sender == m_editB) {
        const auto byte = [](const TJvxSliderSpinEdit* edit) {
            return TColor(std::clamp(int(std::nearbyint(edit->Value())), 0, 255));
        };
        // The reverse of the split in ColorWheelChange: 255, 128 and 0 become 0x0080FF.
        color = byte(m_editR) | (byte(m_editG) << 8) | (byte(m_editB) << 16);
    } else if (sender == m_editH || sender == m_editS || sender == m_editL) {
        const auto unit = [](const TJvxSliderSpinEdit* edit) {
            return float(std::clamp(std::nearbyint(edit->Value()), 0.0, 255.0)) / 255;
        };
        // The result reaches the wheel as an RGB colour, and hue, saturation and lightness are
        // derived from it again, so the boxes may afterwards show slightly different numbers from
        // those entered.
        color = HSLtoRGB(unit(m_editH), unit(m_editS), unit(m_editL));
    } else if (sender == m_editHTMLCode) {
        // Exactly six hexadecimal digits, with or without "#". Anything else (an empty
        // field too) is no colour: the field shows the current colour again rather than
        // turning it white or black.
        QString text = m_editHTMLCode->text().trimmed();
        if (text.startsWith(QLatin1Char('#')))
            text.remove(0, 1);
        static const QRegularExpression sixDigits(QStringLiteral("^[0-9A-Fa-f]{6}$"));
        if (!sixDigits.match(text).hasMatch()) {
            ColorWheelChange();
            return;
        }
        color = HexToColor(text, m_wheel->Color());
    } else {
        // An unknown sender has to leave here, because color has no value on this path.
        return;
    }
    m_wheel->SetColor(color);
    ColorWheelChange();
}

// Stores the wheel's colour, named by its "#" code, in the first empty cell. When no cell is empty
// it overwrites the selected one and moves the selection on, so repeated clicks walk through the
// cells instead of replacing the same one: with cell 3 selected, the first click fills 3 and the
// next fills 4.
void TZTColorPick::btAddClick()
{
    const TColor color = m_wheel->Color();
    const TColorValue value{color, ColorToHex(color, QStringLiteral("#"))};
    for (int i = 0; i < m_gridUser->CellCount(); ++i) {
        if (m_gridUser->GetCell(i).Color == clNone) {
            m_gridUser->SetCell(i, value);
            m_gridUser->SetSelectedIndex(i);
            return;
        }
    }
    // Without a selection the index can be negative; overwriting then starts at the first cell.
    const int selected = std::max(0, m_gridUser->SelectedIndex());
    m_gridUser->SetCell(selected, value);
    m_gridUser->SetSelectedIndex(selected + 1); // past the last cell: back to the first
}

bool TZTColorPick::PipetteRunning() const
{
    return m_pipette.Running();
}

// The button is checkable and has already toggled itself by the time this runs, so both outcomes
// set its state explicitly to match the pipette.
void TZTColorPick::sbtColorPickClick()
{
    if (!m_pipette.Start(this)) {
        // The desktop cannot be copied after all: no pipette here.
        m_sbtColorPick->setChecked(false);
        m_sbtColorPick->parentWidget()->hide();
        return;
    }
    m_sbtColorPick->setChecked(true);
    m_timer.start();
}

void TZTColorPick::TimerTimer()
{
    // Outside the copied desktop the answer is clNone and the last colour stays. Comparing with
    // the wheel spares the fields a rewrite on ticks where the colour has not changed.
    const TColor color = m_pipette.ColorUnderPointer();
    if (color != clNone && color != m_wheel->Color())
        SetColor(color);
}

void TZTColorPick::EndPipette()
{
    // Several events can ask for the end, often one after another (a press, then the hide, then
    // the destructor); only the first finds the pipette running.
    if (!m_pipette.Running())
        return;
    m_pipette.Stop();
    m_timer.stop();
    m_sbtColorPick->setChecked(false);
}

void TZTColorPick::mousePressEvent(QMouseEvent* event)
{
    // Only a left press ends the picking. Other buttons go on to QDialog while the pipette keeps
    // running.
    if (PipetteRunning() && event->button() == Qt::LeftButton) {
        // The window holds the mouse: this press may be anywhere on the screen. The colour
        // under it is the one chosen.
        TimerTimer();
        EndPipette();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void TZTColorPick::hideEvent(QHideEvent* event)
{
    // Esc or the close box while the pipette runs: the mouse must not stay captured.
    EndPipette();
    QDialog::hideEvent(event);
}

// The caller's colour is written only after OK; on any other result it stays untouched and the
// user's grid is not saved here.
bool ExecuteColorPick(TColor& color, QWidget* parent)
{
    if (!parent)
        parent = QApplication::activeWindow();
    auto dialog = std::make_unique<TZTColorPick>(parent);
    dialog->SetColor(color);
    if (dialog->exec() != QDialog::Accepted)
        return false;
    // This is the wheel's colour, so even an unedited one has been through HSL and may differ
    // slightly from the colour passed in.
    color = dialog->Color();
    dialog->ColorGridUser()->SaveToIni(UserIniFileName(), QStringLiteral("colors"));
    return true;
}

} // namespace albumen
