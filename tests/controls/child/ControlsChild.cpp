// Runs control-kit scenarios on a real X server (started by the test with xvfb-run) and
// drives them with xdotool, printing what happened for the test to check.
//
//   controls_child dropdown-outside   a click outside the drop-down
//   controls_child dropdown-drag      a press inside released outside, then a pick
//   controls_child menu <png> [rtl]   an open menu with a sub-menu, grabbed to the file
//   controls_child toolbar <png> [rtl] a tool bar, grabbed to the file

#include "controls/ComponentTag.h"
#include "controls/DropDown.h"
#include "controls/ImageList.h"
#include "controls/ImageListLoading.h"
#include "controls/ZTMenu.h"
#include "controls/ZTMenuStyle.h"
#include "controls/ZTToolBar.h"
#include "controls/ZTToolbarButton.h"

#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

using namespace albumen;

namespace {

// Blocks until the tool has exited, and no Qt events are handled meanwhile. Input it sends is
// therefore acted on only after the calling timer slot returns, which is why callers look at the
// outcome in a later timer.
void xdotool(const QStringList& arguments)
{
    QProcess::execute(QStringLiteral("xdotool"), arguments);
}

// Popup runs its own event loop and holds this function until the drop-down closes, so the timers
// that drive the mouse have to be set before it is called.
int dropDownScenario(bool drag)
{
    // The window below: a button covering it counts the clicks that reach it.
    QWidget below;
    // xdotool takes screen coordinates. With this window at the origin, both 100,100 and 400,300
    // lie over the button, so a press that leaks through the drop-down at either point can be
    // counted.
    below.setGeometry(0, 0, 640, 480);
    auto* button = new QPushButton(QStringLiteral("below"), &below);
    button->setGeometry(0, 0, 640, 480);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    below.show();

    TfmDropDown dropDown;
    dropDown.resize(200, 100);
    QTimer::singleShot(700, &dropDown, [&] {
        // xdotool runs while the drop-down's loop keeps the windows alive.
        if (drag) {
            // One run carries the whole gesture, so the button stays held through both moves:
            // pressed at 100,100 and released at 420,320.
            xdotool({"mousemove", "100", "100", "mousedown", "1", "mousemove", "400", "300",
                "mousemove", "420", "320", "mouseup", "1"});
            // The release is still queued when xdotool returns. The wait lets it be handled first,
            // so isVisible tells whether the drag closed the drop-down.
            QTimer::singleShot(400, &dropDown, [&] {
                std::printf("open-after-drag:%d\n", dropDown.isVisible() ? 1 : 0);
                dropDown.CloseUp();
            });
        } else {
            xdotool({"mousemove", "400", "300", "click", "1"});
        }
    });
    QTimer::singleShot(10000, &dropDown, [&] { dropDown.hide(); }); // never hang the test
    const int result = dropDown.Popup(&below, 50, 50);
    // Give a replayed or late click every chance to arrive.
    QTimer::singleShot(500, qApp, &QCoreApplication::quit);
    // Clicks are counted only while events are dispatched, so the total is printed after this
    // second loop and not straight after Popup.
    QApplication::exec();
    std::printf("result:%d clicks:%d\n", result, clicks);
    std::fflush(stdout);
    return 0;
}

// The test splits the line at spaces and files the numbers under the first field, so a name must
// hold no space. "help 386 2 33 32" becomes the list 386, 2, 33, 32 under "help", with the width
// at index 2.
void printRect(const char* name, const QRect& r)
{
    std::printf("%s %d %d %d %d\n", name, r.x(), r.y(), r.width(), r.height());
}

void printColour(const char* name, const QColor& c)
{
    std::printf("%s %d %d %d\n", name, c.red(), c.green(), c.blue());
}

// Window 0 means the whole screen, so the picture includes popups, and the global positions
// printed beside it serve the test as pixel positions. False means the file could not be written.
bool saveScreen(const QString& file)
{
    return QGuiApplication::primaryScreen()->grabWindow(0).save(file);
}

// Works in three timed steps, each started by the one before: click the bar item, hover over the
// sub-menu's row, then measure and grab. Each step needs the event loop to have handled the last
// one's input.
int menuScenario(const QString& file)
{
    QMainWindow window;
    window.setGeometry(0, 0, 520, 340);
    window.setCentralWidget(new QLabel(QStringLiteral("Workspace")));
    auto active = CreateImageList(16, 16);
    LoadImageLists(active.get(), nullptr, QStringLiteral("ZT_IL_STANDARD"));
    QMenu* fileMenu = window.menuBar()->addMenu(QStringLiteral("&File"));
    window.menuBar()->addMenu(QStringLiteral("&Edit"));
    QAction* create = fileMenu->addAction(active->Icon(0), QStringLiteral("&New"));
    create->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    fileMenu->addAction(active->Icon(1), QStringLiteral("&Open..."));
    QAction* save = fileMenu->addAction(active->Icon(2), QStringLiteral("&Save"));
    save->setEnabled(false);
    fileMenu->addSeparator();
    QMenu* recent = fileMenu->addMenu(QStringLiteral("&Recent projects"));
    recent->addAction(QStringLiteral("Holiday 2026.bri"));
    recent->addAction(QStringLiteral("Wedding.bri"));
    QAction* grid = fileMenu->addAction(QStringLiteral("Show &grid"));
    grid->setCheckable(true);
    grid->setChecked(true);
    // Declared after the window, so it is destroyed before it, yet it outlives the event loop in
    // which the last step reads its colours.
    TZTMenu look(&window);
    look.SetActive(true);
    window.show();

    QTimer::singleShot(600, &window, [&] {
        const QRect barItem = window.menuBar()->actionGeometry(fileMenu->menuAction());
        const QPoint at = window.menuBar()->mapToGlobal(barItem.center());
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
        QTimer::singleShot(600, &window, [&] {
            const QRect item = fileMenu->actionGeometry(recent->menuAction());
            const QPoint over = fileMenu->mapToGlobal(item.center());
            // No click here: resting the mouse on the row opens the sub-menu after the style's
            // delay, which the next wait has to outlast.
            xdotool({"mousemove", QString::number(over.x()), QString::number(over.y())});
            QTimer::singleShot(900, &window, [&] {
                // Colours are taken from the style in use, so the test compares the picture with
                // what the style reports instead of fixed values.
                const TZTMenuColors& colors = look.Style()->Colors();
                const QRect barRect = window.menuBar()->actionGeometry(fileMenu->menuAction());
                printRect("bartab",
                    QRect(window.menuBar()->mapToGlobal(barRect.topLeft()), barRect.size()));
                printRect("popup", fileMenu->geometry());
                const auto global = [&](QAction* action) {
                    const QRect r = fileMenu->actionGeometry(action);
                    return QRect(fileMenu->mapToGlobal(r.topLeft()), r.size());
                };
                printRect("disabled", global(save));
                printRect("recent", global(recent->menuAction()));
                // A sub-menu that stayed closed is printed as "submenu 0 0 0 0", and the test
                // requires a width above 0.
                printRect("submenu", recent->isVisible() ? recent->geometry() : QRect());
                printColour("background", colors.background);
                printColour("glyphcolumn", colors.glyphColumn);
                printColour("selection", colors.selection);
                printColour("frame", colors.selectionFrame);
                printColour("menubar", colors.menuBar);
                std::printf("saved %d\n", saveScreen(file) ? 1 : 0);
                // Output that does not go to a terminal is buffered; flushing here gets the lines
                // out before the windows are torn down.
                std::fflush(stdout);
                QApplication::quit();
            });
        });
    });
    // Ends a run whose steps stall. The exit code is 0 even then, so the test recognises this case
    // by the missing "saved 1" line.
    QTimer::singleShot(15000, qApp, &QCoreApplication::quit);
    return QApplication::exec();
}

int toolBarScenario(const QString& file)
{
    QWidget window;
    // At the screen's origin the bar's own coordinates equal global ones, which lets the test
    // expect fixed numbers such as 1, 2 for the first button.
    window.setGeometry(0, 0, 420, 60);
    auto active = CreateImageList(24, 24);
    auto disabled = CreateImageList(24, 24);
    LoadImageLists(active.get(), disabled.get(), QStringLiteral("ZT_IL_TOOLBAR"));
    auto* bar = new TZTToolBar(&window);
    bar->setGeometry(0, 0, 420, 40);
    bar->SetButtonWidth(33);
    bar->SetButtonHeight(32);
    bar->SetImages(active.get());
    bar->SetDisabledImages(disabled.get());
    QList<TZTToolbarButton*> buttons;
    // Picture indexes in bar order, with -1 for a divider. Dividers take a place in the buttons
    // list too, so buttons[4] is the one with picture 3.
    const int images[] = {0, 1, 2, -1, 3, 4, -1, 12, 13, 14};
    int x = 0;
    for (const int image : images) {
        auto* button = new TZTToolbarButton(bar);
        // Provisional places 0, 10, 20 and so on, rising in list order; the help button follows at
        // 100. The test expects help at 386 in the end: 386 + 33 = 419, one pixel short of the
        // bar's 420.
        button->move(x++ * 10, 0);
        if (image < 0)
            button->SetStyle(TZTToolbarButtonStyle::zttbsDivider);
        else
            button->SetImageIndex(image);
        buttons.append(button);
    }
    buttons[4]->setEnabled(false); // undo, greyed
    buttons[1]->SetGroupIndex(1);
    buttons[1]->SetDown(true); // open, held down
    auto* help = new TZTToolbarButton(bar);
    help->move(x * 10, 0);
    help->SetImageIndex(18);
    help->SetAlignRight(true);
    bar->ArrangeButtons();
    window.show();
    QTimer::singleShot(700, &window, [&] {
        printRect("toolbar", QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size()));
        printRect("first", QRect(buttons[0]->mapToGlobal(QPoint(0, 0)), buttons[0]->size()));
        printRect("help", QRect(help->mapToGlobal(QPoint(0, 0)), help->size()));
        std::printf("saved %d\n", saveScreen(file) ? 1 : 0);
        std::fflush(stdout);
        QApplication::quit();
    });
    QTimer::singleShot(15000, qApp, &QCoreApplication::quit);
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString scenario = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (scenario == u"dropdown-outside")
        return dropDownScenario(false);
    if (scenario == u"dropdown-drag")
        return dropDownScenario(true);
    // Has to come before the scenario builds its widgets, and serves both the menu and the tool
    // bar. In "menu shot.png rtl" the word is argv[3], so argc is 4.
    if (argc > 3 && QString::fromLocal8Bit(argv[3]) == u"rtl")
        QApplication::setLayoutDirection(Qt::RightToLeft);
    if (scenario == u"menu" && argc > 2)
        return menuScenario(QString::fromLocal8Bit(argv[2]));
    if (scenario == u"toolbar" && argc > 2)
        return toolBarScenario(QString::fromLocal8Bit(argv[2]));
    // A menu or toolbar call without a file name ends here as well, and code 2 sets it apart from
    // a finished run.
    std::fprintf(stderr, "unknown scenario\n");
    return 2;
}
