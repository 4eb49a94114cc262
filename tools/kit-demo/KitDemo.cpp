// kit_demo [--screenshot file.png] [--rtl]
//
// Every control of the control kit on one window, for screenshots and for trying them by
// hand. With --screenshot the window is grabbed once it is shown and the program ends.

#include "controls/Align.h"
#include "controls/DropDown.h"
#include "controls/DropDownBtn.h"
#include "controls/FilterEdit.h"
#include "controls/ImageList.h"
#include "controls/ImageListLoading.h"
#include "controls/JvxSliderSpinEdit.h"
#include "controls/Label3DBorder.h"
#include "controls/PopupMenus.h"
#include "controls/ShortCut.h"
#include "controls/SpeedButtonEx.h"
#include "controls/SplitterEx.h"
#include "controls/XShape.h"
#include "controls/ZTComboBox.h"
#include "controls/ZTCustomComboEdit.h"
#include "controls/ZTDropDownButtonEx.h"
#include "controls/ZTFontComboBox.h"
#include "controls/ZTGauge.h"
#include "controls/ZTMenu.h"
#include "controls/ZTMessageBar.h"
#include "controls/ZTMessageBarContainer.h"
#include "controls/ZTPaintPanel.h"
#include "controls/ZTPanel.h"
#include "controls/ZTSpinEdit.h"
#include "controls/ZTToolBar.h"
#include "controls/ZTToolbarButton.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QTimer>
#include <QVBoxLayout>

using namespace albumen;

namespace {

// Builds one window that shows the kit's controls, then leaves it open for use or saves a picture
// of it and ends. inputPage creates the form of labelled input controls and returns it without a
// parent; main places it beside a panel and a splitter, below the message bars, the tool bar and
// the caption. Widgets made with new belong to the parent that a layout or constructor gives them.
// The main window, the menu look and the image lists are locals of main, so they stay alive until
// the event loop has returned.
QWidget* inputPage()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);

    auto* combo = new TZTComboBox;
    combo->addItems({"+Page formats", "A4 portrait|210 x 297 mm", "A4 landscape|297 x 210 mm", "-",
        "+Square", "20 x 20|cm", "30 x 30|cm"});
    // Index 1 is the second string of the list, "A4 portrait|210 x 297 mm"; index 0 is the "+Page
    // formats" entry above it.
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
    // Measure 1 goes with the mm row and 0 with the px row below. It is set first, so the limits
    // and the value that follow are meant in that unit.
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
    // Limits come before the value, so 25 already lies within -100 to 100 when it is set.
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
    // The lambdas copy the label's pointer because the local variable ends with this function.
    // Button and label both become children of shapes, so they are destroyed together with it.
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
    // The button is also the context object, so the connection goes when the button does and the
    // captured pointer is not used afterwards.
    QObject::connect(dropButton, &QPushButton::clicked, dropButton, [dropButton] {
        // The drop-down is a local and takes its layout, label and button with it when the handler
        // ends. The handler therefore relies on Popup not returning before the user has finished
        // with it.
        TfmDropDown dropDown;
        dropDown.resize(220, 90);
        auto* layout = new QVBoxLayout(&dropDown);
        auto* pick = new QPushButton(QStringLiteral("Pick (OK)"));
        layout->addWidget(new QLabel(QStringLiteral("Esc or a click outside: Cancel")));
        layout->addWidget(pick);
        // With dropDown as the context the connection ends when dropDown is destroyed, so the
        // captured reference cannot be used later.
        QObject::connect(
            pick, &QPushButton::clicked, &dropDown, [&dropDown] { dropDown.CloseUp(); });
        // The bottom left corner of the button in screen coordinates: a 25-pixel-high button whose
        // corner is at (100, 200) on the screen gives (100, 225), and the list opens right below
        // it.
        const QPoint at = dropButton->mapToGlobal(QPoint(0, dropButton->height()));
        const int result = dropDown.Popup(dropButton, at.x(), at.y());
        dropButton->setText(QStringLiteral("Open TfmDropDown (last result %1)").arg(result));
    });
    form->addRow(QStringLiteral("TfmDropDown"), dropButton);

    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    auto* gauge = new TZTGauge;
    gauge->setFixedSize(150, 18);
    gauge->SetPosition(60);
    buttonRow->addWidget(gauge);
    auto* picture = new TZTDropDownButtonEx;
    picture->setFixedSize(56, 40);
    picture->SetPicture(nullptr);
    // The menu is a child of the button and is deleted with it. Its two actions have no handlers,
    // so choosing one changes nothing here.
    auto* maskMenu = new QMenu(picture);
    maskMenu->addAction(QStringLiteral("No mask"));
    maskMenu->addAction(QStringLiteral("Oval"));
    picture->SetDropDownMenu(maskMenu);
    buttonRow->addWidget(picture);
    auto* split = new TDropDownButton;
    split->setText(QStringLiteral("Sort"));
    split->setFixedSize(70, 25);
    AssignButtonGlyphs(QStringLiteral("ZT_IL_IMAGES"), {split}, {2});
    buttonRow->addWidget(split);
    buttonRow->addStretch();
    form->addRow(QStringLiteral("TZTGauge, TZTDropDownButtonEx, TDropDownButton"), buttons);
    return page;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // A fixed style keeps screenshots from depending on the desktop's own style. The application
    // takes ownership of the style object.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QStringList arguments = QApplication::arguments();
    const int shotAt = arguments.indexOf(QStringLiteral("--screenshot"));
    // indexOf gives -1 when the option is missing, and index 0 is the program's name. For
    // "kit_demo --screenshot a.png" shotAt is 1 and the size 3, so arguments[2] is taken. With no
    // word after the option the name stays empty and the window simply remains open.
    const QString screenshot
        = shotAt > 0 && shotAt + 1 < arguments.size() ? arguments[shotAt + 1] : QString();
    // Set before the first widget is created, so every constructor below already sees the
    // right-to-left direction.
    if (arguments.contains(QStringLiteral("--rtl")))
        QApplication::setLayoutDirection(Qt::RightToLeft);

    QMainWindow mainWindow;
    mainWindow.setWindowTitle(QStringLiteral("Albumen control kit"));
    // The main window owns its central widget, so this heap object needs no delete; the reference
    // only saves writing a pointer.
    auto& window = *new QWidget;
    mainWindow.setCentralWidget(&window);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bars = new TZTMessageBarContainer;
    // Light yellow results from reading red in the lowest byte: red FF, green FF, blue E1. Read as
    // RRGGBB the same number would be a pale cyan.
    bars->SetColor(0xE1FFFF); // a light yellow
    bars->ButtonHint = QStringLiteral("Close");
    column->addWidget(bars);

    // The menu bar with the flat look, its menus built from an item table.
    auto menuImages = CreateImageList(16, 16);
    LoadImageLists(menuImages.get(), nullptr, QStringLiteral("ZT_IL_STANDARD"));
    QMenu* fileMenu = mainWindow.menuBar()->addMenu(QStringLiteral("&File"));
    // Nine rows and nine captions, paired by position: the rows with 99 and 115 are the fourth and
    // eighth, as are the "-" captions. A new item needs both a row and a caption in the same
    // place, or the later ones shift.
    BuildPopupMenu(fileMenu,
        {{256, 0, 0, scCtrl | 'N'}, {256, 0, 1, scCtrl | 'O'}, {256, 0, 2, scCtrl | 'S'},
            {256, 99, -1, 0}, {256, 0, -1, 0}, {256, 8, -1, 0}, {256, 0, -1, 0}, {256, 115, -1, 0},
            {256, 3, -1, 0}},
        QStringLiteral("&New...;&Open...;&Save;-;&Recent projects;Holiday 2026;Wedding;-;"
                       "Show &grid"),
        {});
    // Images and the disabled state apply to items that exist, so both calls come after
    // BuildPopupMenu.
    ApplyPopupImages(fileMenu, menuImages.get());
    EnablePopupItem(fileMenu, 258, false);
    QMenu* editMenu = mainWindow.menuBar()->addMenu(QStringLiteral("&Edit"));
    // Six rows for six captions, by the same pairing. The finished menu is used a second time, as
    // the drop-down of a tool bar button further down.
    BuildPopupMenu(editMenu,
        {{256, 0, 3, scCtrl | 'Z'}, {256, 0, 4, scCtrl | 'Y'}, {256, 99, -1, 0},
            {256, 0, 5, scCtrl | 'X'}, {256, 0, 6, scCtrl | 'C'}, {256, 0, 8, scCtrl | 'V'}},
        QStringLiteral("&Undo;&Redo;-;Cu&t;&Copy;&Paste"), {});
    ApplyPopupImages(editMenu, menuImages.get());
    // Declared after mainWindow and so destroyed before it; the look never outlives the window it
    // was given.
    TZTMenu look(&mainWindow);
    look.SetActive(true);

    // The program's tool bar with the 24-pixel strips.
    auto barImages = CreateImageList(24, 24);
    auto barDisabled = CreateImageList(24, 24);
    LoadImageLists(barImages.get(), barDisabled.get(), QStringLiteral("ZT_IL_TOOLBAR"));
    auto* toolBar = new TZTToolBar;
    toolBar->setFixedHeight(40);
    toolBar->SetButtonWidth(33);
    toolBar->SetButtonHeight(32);
    toolBar->SetImages(barImages.get());
    toolBar->SetDisabledImages(barDisabled.get());
    // Counts the buttons placed so far. The x values rise by 10 while buttons are 33 wide, so they
    // express an order from left to right and would overlap as final places. The eight loop
    // entries get 0 to 70, the split button 80 and the help button 90.
    int position = 0;
    for (const int image : {0, 1, 2, -1, 3, 4, -1, 9}) {
        auto* button = new TZTToolbarButton(toolBar);
        button->move(position++ * 10, 0);
        // -1 in the list stands for a divider, which gets a style and no image index.
        if (image < 0)
            button->SetStyle(TZTToolbarButtonStyle::zttbsDivider);
        else
            button->SetImageIndex(image);
        // One button is disabled so that the window also shows that state, for which the tool bar
        // was given its second image list.
        if (image == 4)
            button->setEnabled(false);
    }
    auto* imageSplit = new TZTToolbarDropDownButton(toolBar);
    imageSplit->move(position++ * 10, 0);
    imageSplit->resize(45, 32);
    imageSplit->SetImageIndex(10);
    imageSplit->SetDropDownMenu(editMenu);
    auto* help = new TZTToolbarButton(toolBar);
    help->move(position * 10, 0);
    help->SetImageIndex(18);
    help->SetAlignRight(true);
    column->addWidget(toolBar);

    auto* caption = new TZTPaintPanel;
    caption->SetCaption(QStringLiteral("TZTPaintPanel: caption over a drawn background"));
    caption->setFixedHeight(24);
    // Captures nothing and takes the size from the panel at each call, so the gradient always
    // spans the current width. On a panel 760 wide the colour at x = 380 is halfway between the
    // two, about (135, 163, 203).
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
    // Only the page has a stretch factor, so extra width goes to it and not to the panel or the
    // splitter; the body gets the spare height in the same way.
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
        // Only the middle one of the three, i == 1, is transparent, so both looks stand side by
        // side.
        spacer->SetTransparent(i == 1);
        spacer->setFixedSize(40, 20);
        spacerRow->addWidget(spacer);
    }
    spacerRow->addStretch();
    column->addWidget(spacers);

    mainWindow.resize(760, 680);
    mainWindow.show();
    bars->AddMessage(QStringLiteral("Tip: drag photos from the browser onto a page."), QString(),
        QString(), QStringLiteral("tip_drag"), 29, -1);
    bars->AddMessage(QStringLiteral("The price list is older than 30 days."), QString(), QString(),
        QStringLiteral("warn_prices"), 29, -1);

    if (!screenshot.isEmpty()) {
        // The timer can fire only once exec runs below, which leaves 800 ms for layout and
        // painting. Capturing by reference works because main's locals live until exec returns.
        // grab renders the window itself and not the screen, and save picks the format from the
        // file name's suffix.
        QTimer::singleShot(800, &mainWindow, [&] {
            mainWindow.grab().save(screenshot);
            // Makes exec return 0, which becomes the program's exit code.
            QApplication::quit();
        });
    }
    return QApplication::exec();
}
