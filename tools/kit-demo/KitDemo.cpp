// kit_demo [--screenshot file.png] [--rtl]
//
// Every control of the control kit on one window, for screenshots and for trying them by
// hand. With --screenshot the window is grabbed once it is shown and the program ends.

#include "controls/Align.h"
#include "controls/DropDown.h"
#include "controls/FilterEdit.h"
#include "controls/ImageList.h"
#include "controls/JvxSliderSpinEdit.h"
#include "controls/Label3DBorder.h"
#include "controls/SpeedButtonEx.h"
#include "controls/SplitterEx.h"
#include "controls/XShape.h"
#include "controls/ZTComboBox.h"
#include "controls/ZTCustomComboEdit.h"
#include "controls/ZTFontComboBox.h"
#include "controls/ZTMessageBar.h"
#include "controls/ZTMessageBarContainer.h"
#include "controls/ZTPaintPanel.h"
#include "controls/ZTPanel.h"
#include "controls/ZTSpinEdit.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QTimer>
#include <QVBoxLayout>

using namespace albumen;

namespace {

QWidget* inputPage()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);

    auto* combo = new TZTComboBox;
    combo->addItems({"+Page formats", "A4 portrait|210 x 297 mm", "A4 landscape|297 x 210 mm", "-",
        "+Square", "20 x 20|cm", "30 x 30|cm"});
    combo->setCurrentIndex(1);
    form->addRow(QStringLiteral("TZTComboBox"), combo);

    auto* fonts = new TZTFontComboBox;
    fonts->SetUseFonts(true);
    fonts->SetFontName(QStringLiteral("DejaVu Sans"));
    form->addRow(QStringLiteral("TZTFontComboBox"), fonts);

    auto* folder = new TZTCustomComboEdit;
    folder->SetText(QStringLiteral("/home/anna/Pictures/Holiday 2026"));
    folder->setMinimumHeight(21);
    form->addRow(QStringLiteral("TZTCustomComboEdit"), folder);

    auto* millimetres = new TZTSpinEdit;
    millimetres->SetMeasure(1);
    millimetres->SetMinValue(0);
    millimetres->SetMaxValue(500);
    millimetres->SetValue(12.5);
    form->addRow(QStringLiteral("TZTSpinEdit (mm)"), millimetres);

    auto* pixels = new TZTSpinEdit;
    pixels->SetMeasure(0);
    pixels->SetValue(1200);
    form->addRow(QStringLiteral("TZTSpinEdit (px)"), pixels);

    auto* brightness = new TJvxSliderSpinEdit;
    brightness->SetMinValue(-100);
    brightness->SetMaxValue(100);
    brightness->SetValueAdd(QStringLiteral(" %"));
    brightness->SetOptions(0);
    brightness->SetValue(25);
    form->addRow(QStringLiteral("TJvxSliderSpinEdit"), brightness);

    auto* postal = new TFilterEdit;
    postal->SetFilter(TFilter::fltNumeric);
    postal->setMaxLength(16);
    postal->setText(QStringLiteral("10117"));
    form->addRow(QStringLiteral("TFilterEdit (digits)"), postal);

    auto* name = new TFilterEdit;
    name->SetFilter(TFilter::fltNotAllow);
    name->SetFilterString(NameFilterString());
    name->setText(QStringLiteral("Anne-Sophie Müller"));
    form->addRow(QStringLiteral("TFilterEdit (name)"), name);

    auto* shapes = new QWidget;
    auto* shapeRow = new QHBoxLayout(shapes);
    shapeRow->setContentsMargins(0, 0, 0, 0);
    for (const auto& [shape, color] : {std::pair{TShapeType::stRectangle, TColor(0x3060D0)},
             std::pair{TShapeType::stRoundRect, TColor(0x20A040)},
             std::pair{TShapeType::stCircle, TColor(0xC04080)}}) {
        auto* s = new TXShape;
        s->SetShape(shape);
        s->SetBrushColor(color);
        s->setFixedSize(40, 24);
        shapeRow->addWidget(s);
    }
    auto* hover = new TTntSpeedButtonEx;
    hover->setText(QStringLiteral("Hover me"));
    auto* hoverLabel = new QLabel;
    hover->OnEnter = [hoverLabel](QObject*) { hoverLabel->setText(QStringLiteral("inside")); };
    hover->OnExit = [hoverLabel](QObject*) { hoverLabel->setText(QStringLiteral("outside")); };
    shapeRow->addWidget(hover);
    shapeRow->addWidget(hoverLabel);
    shapeRow->addStretch();
    form->addRow(QStringLiteral("TXShape, TTntSpeedButtonEx"), shapes);

    auto* labels = new QWidget;
    auto* labelRow = new QHBoxLayout(labels);
    labelRow->setContentsMargins(0, 0, 0, 0);
    for (const auto& [style, text] : {std::pair{TLabelBorderStyle::bsLight, "Light"},
             std::pair{TLabelBorderStyle::bsMedium, "Medium"},
             std::pair{TLabelBorderStyle::bsHeavy, "Heavy"},
             std::pair{TLabelBorderStyle::bsFrame, "Frame"},
             std::pair{TLabelBorderStyle::bsRaisedFrame, "Raised"}}) {
        auto* label = new TLabel3DBorder;
        label->SetBorderStyle(style);
        label->SetVerticalAlign(TVerticalAlign::vaCenter);
        label->setText(QString::fromLatin1(text));
        label->setFixedSize(64, 22);
        labelRow->addWidget(label);
    }
    labelRow->addStretch();
    form->addRow(QStringLiteral("TLabel3DBorder"), labels);

    auto* dropButton = new QPushButton(QStringLiteral("Open TfmDropDown"));
    QObject::connect(dropButton, &QPushButton::clicked, dropButton, [dropButton] {
        TfmDropDown dropDown;
        dropDown.resize(220, 90);
        auto* layout = new QVBoxLayout(&dropDown);
        auto* pick = new QPushButton(QStringLiteral("Pick (OK)"));
        layout->addWidget(new QLabel(QStringLiteral("Esc or a click outside: Cancel")));
        layout->addWidget(pick);
        QObject::connect(
            pick, &QPushButton::clicked, &dropDown, [&dropDown] { dropDown.CloseUp(); });
        const QPoint at = dropButton->mapToGlobal(QPoint(0, dropButton->height()));
        const int result = dropDown.Popup(dropButton, at.x(), at.y());
        dropButton->setText(QStringLiteral("Open TfmDropDown (last result %1)").arg(result));
    });
    form->addRow(QStringLiteral("TfmDropDown"), dropButton);
    return page;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QStringList arguments = QApplication::arguments();
    const int shotAt = arguments.indexOf(QStringLiteral("--screenshot"));
    const QString screenshot
        = shotAt > 0 && shotAt + 1 < arguments.size() ? arguments[shotAt + 1] : QString();
    if (arguments.contains(QStringLiteral("--rtl")))
        QApplication::setLayoutDirection(Qt::RightToLeft);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Albumen control kit"));
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bars = new TZTMessageBarContainer;
    bars->SetColor(0xE1FFFF); // a light yellow
    bars->ButtonHint = QStringLiteral("Close");
    column->addWidget(bars);

    auto* caption = new TZTPaintPanel;
    caption->SetCaption(QStringLiteral("TZTPaintPanel: caption over a drawn background"));
    caption->setFixedHeight(24);
    caption->OnDraw = [](TZTPaintPanel* panel, QPainter& painter) {
        QLinearGradient gradient(0, 0, panel->width(), 0);
        gradient.setColorAt(0, QColor(70, 110, 170));
        gradient.setColorAt(1, QColor(200, 215, 235));
        painter.fillRect(panel->rect(), gradient);
    };
    column->addWidget(caption);

    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* side = new TZTPanel;
    side->SetCaption(QStringLiteral("TZTPanel"));
    side->SetBevelOuter(TBevelCut::bvLowered);
    side->setFixedWidth(150);
    auto* splitter = new TSplitterEx;
    splitter->setFixedWidth(9);
    splitter->MinSize = 5;
    row->addWidget(side);
    row->addWidget(splitter);
    row->addWidget(inputPage(), 1);
    column->addWidget(body, 1);

    auto* spacers = new QWidget;
    auto* spacerRow = new QHBoxLayout(spacers);
    for (const char* text : {"TAlign spacers:"}) {
        auto* label = new QLabel(QString::fromLatin1(text));
        spacerRow->addWidget(label);
    }
    for (int i = 0; i < 3; ++i) {
        auto* spacer = new TAlign;
        spacer->SetTransparent(i == 1);
        spacer->setFixedSize(40, 20);
        spacerRow->addWidget(spacer);
    }
    spacerRow->addStretch();
    column->addWidget(spacers);

    window.resize(760, 560);
    window.show();
    bars->AddMessage(QStringLiteral("Tip: drag photos from the browser onto a page."), QString(),
        QString(), QStringLiteral("tip_drag"), 29, -1);
    bars->AddMessage(QStringLiteral("The price list is older than 30 days."), QString(), QString(),
        QStringLiteral("warn_prices"), 29, -1);

    if (!screenshot.isEmpty()) {
        QTimer::singleShot(800, &window, [&] {
            window.grab().save(screenshot);
            QApplication::quit();
        });
    }
    return QApplication::exec();
}
