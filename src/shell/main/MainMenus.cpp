// The main window's menus, tool bar and command states.

#include "controls/ImageList.h"
#include "controls/ZTToolBar.h"
#include "controls/ZTToolButton.h"
#include "ordering/OrderingEntryPoints.h"
#include "platform/imageview/ImageViewWidget.h"
#include "shell/main/MainWindow.h"
#include "shell/panels/FmNavigation.h"

#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QToolButton>

namespace albumen {

namespace {

// Creates the main window's menu bar and tool bar and stores their actions, menus and buttons in
// the window's members. BuildMenus has to run first: it fills the action pointers, and
// BuildToolBar then binds many of its buttons to those same actions, so a menu row and its button
// share one command and one enabled state. The small helpers give the rows, submenus and check
// items their object names, so they can be found by name later. Only the File rows, auto fill and
// creative mode get a handler while the menus are built.
QAction* addItem(
    QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut = {})
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

// A submenu consists of two objects, the QMenu and the action that shows it in its parent, and
// both get a name. The action's name takes the suffix "Item", so "mnuEditMove" finds the menu and
// "mnuEditMoveItem" finds the row that opens it.
QMenu* addSubMenu(QMenu* menu, const char* name, const QString& caption)
{
    QMenu* sub = menu->addMenu(caption);
    sub->setObjectName(QString::fromLatin1(name));
    sub->menuAction()->setObjectName(QString::fromLatin1(name) + QStringLiteral("Item"));
    return sub;
}

// Goes through addItem, so names and shortcuts follow the same rules as plain rows. Qt flips the
// check of such an action before it emits triggered, so a handler receives the new state and not
// the old one.
QAction* addCheckItem(
    QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut = {})
{
    QAction* action = addItem(menu, name, caption, shortcut);
    action->setCheckable(true);
    return action;
}

// A lone key converts to a combination without modifiers, which is why both keys(Qt::Key_F8) and
// keys(Qt::CTRL | Qt::Key_N) work.
QKeySequence keys(QKeyCombination combination)
{
    return QKeySequence(combination);
}

} // namespace

// Rows are appended, so the order of the calls is the order on screen. Other methods of the window
// use the stored pointers without testing them, so this must have run before the tool bar, the
// panels or the settings touch them.
void TfrmMain::BuildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    // Keeps the bar inside the window on platforms where Qt would otherwise move it to the
    // system's own menu bar.
    bar->setNativeMenuBar(false);
    auto topMenu = [bar](const char* name, const QString& caption) {
        QMenu* menu = bar->addMenu(caption);
        menu->setObjectName(QString::fromLatin1(name));
        return menu;
    };

    mnuFile = topMenu("mnuFile", QStringLiteral("&File"));
    mnuFileNew = addItem(mnuFile, "mnuFileNew", QStringLiteral("&New"), keys(Qt::CTRL | Qt::Key_N));
    mnuFileOpen
        = addItem(mnuFile, "mnuFileOpen", QStringLiteral("&Open..."), keys(Qt::CTRL | Qt::Key_O));
    mnuFileSave
        = addItem(mnuFile, "mnuFileSave", QStringLiteral("&Save"), keys(Qt::CTRL | Qt::Key_S));
    mnuFileSaveAs = addItem(mnuFile, "mnuFileSaveAs", QStringLiteral("Save &as..."));
    mnuFile->addSeparator();
    mnuFileBackup = addItem(mnuFile, "mnuFileBackup", QStringLiteral("&Backup..."));
    mnuFileRestore = addItem(mnuFile, "mnuFileRestore", QStringLiteral("&Restore..."));
    mnuFile->addSeparator();
    mnuFileSettings = addItem(mnuFile, "mnuFileSettings", QStringLiteral("Se&ttings..."));
    mnuFile->addSeparator();
    mnuFileExit = addItem(mnuFile, "mnuFileExit", QStringLiteral("E&xit"));

    mnuEdit = topMenu("mnuEdit", QStringLiteral("&Edit"));
    mnuEditUndo
        = addItem(mnuEdit, "mnuEditUndo", QStringLiteral("&Undo"), keys(Qt::CTRL | Qt::Key_Z));
    mnuEditRedo
        = addItem(mnuEdit, "mnuEditRedo", QStringLiteral("&Redo"), keys(Qt::CTRL | Qt::Key_Y));
    mnuEdit->addSeparator();
    mnuEditNavigate = addSubMenu(mnuEdit, "mnuEditNavigate", QStringLiteral("&Navigate"));
    mnuEditNavigateFirst
        = addItem(mnuEditNavigate, "mnuEditNavigateFirst", QStringLiteral("&First"));
    mnuEditNavigatePrev
        = addItem(mnuEditNavigate, "mnuEditNavigatePrev", QStringLiteral("&Previous"));
    mnuEditNavigateNext = addItem(mnuEditNavigate, "mnuEditNavigateNext", QStringLiteral("&Next"));
    mnuEditNavigateLast = addItem(mnuEditNavigate, "mnuEditNavigateLast", QStringLiteral("&Last"));
    mnuEditMove = addSubMenu(mnuEdit, "mnuEditMove", QStringLiteral("&Move"));
    mnuEditMoveLeft = addItem(mnuEditMove, "mnuEditMoveLeft", QStringLiteral("Move &left"));
    mnuEditMoveRight = addItem(mnuEditMove, "mnuEditMoveRight", QStringLiteral("Move &right"));
    mnuEditPages = addSubMenu(mnuEdit, "mnuEditPages", QStringLiteral("&Pages"));
    // Insert, Delete and the separator are the fixed head of this submenu. UpdatePageCountItems
    // deletes what stands from kPageCountItemsOffset onwards and rebuilds it, so a further fixed
    // row here needs that constant raised with it.
    mnuEditPagesInsert = addItem(mnuEditPages, "mnuEditPagesInsert", QStringLiteral("&Insert"));
    mnuEditPagesDelete = addItem(mnuEditPages, "mnuEditPagesDelete", QStringLiteral("&Delete"));
    // Kept in a member because ProjectLoaded hides the line when neither Insert nor Delete is
    // visible.
    mnuEditPagesSep = mnuEditPages->addSeparator();
    mnuEditPagesSep->setObjectName(QStringLiteral("mnuEditPagesSep"));
    mnuEdit->addSeparator();
    mnuEditAutoFill = addItem(mnuEdit, "mnuEditAutoFill", QStringLiteral("&Auto fill..."));

    mnuObject = topMenu("mnuObject", QStringLiteral("&Object"));
    mnuObjectImage = addSubMenu(mnuObject, "mnuObjectImage", QStringLiteral("&Image"));
    mnuObjectText = addSubMenu(mnuObject, "mnuObjectText", QStringLiteral("&Text"));
    mnuObject->addSeparator();
    mnuObjectEdit = addItem(
        mnuObject, "mnuObjectEdit", QStringLiteral("&Edit..."), keys(Qt::CTRL | Qt::Key_Return));
    mnuObject->addSeparator();
    mnuObjectCut
        = addItem(mnuObject, "mnuObjectCut", QStringLiteral("Cu&t"), keys(Qt::CTRL | Qt::Key_X));
    mnuObjectCopy
        = addItem(mnuObject, "mnuObjectCopy", QStringLiteral("&Copy"), keys(Qt::CTRL | Qt::Key_C));
    mnuObjectPaste = addItem(
        mnuObject, "mnuObjectPaste", QStringLiteral("&Paste"), keys(Qt::CTRL | Qt::Key_V));
    mnuObjectDelete = addItem(mnuObject, "mnuObjectDelete", QStringLiteral("&Delete"));
    mnuObject->addSeparator();
    mnuObjectContentCopy = addItem(mnuObject, "mnuObjectContentCopy",
        QStringLiteral("Copy c&ontent"), keys(Qt::CTRL | Qt::ALT | Qt::Key_C));
    mnuObjectContentPaste = addItem(mnuObject, "mnuObjectContentPaste",
        QStringLiteral("Paste co&ntent"), keys(Qt::CTRL | Qt::ALT | Qt::Key_V));
    mnuObject->addSeparator();
    mnuObjectLock = addCheckItem(mnuObject, "mnuObjectLock", QStringLiteral("&Lock"));
    mnuObjectAspectRatio
        = addCheckItem(mnuObject, "mnuObjectAspectRatio", QStringLiteral("Keep &aspect ratio"));
    mnuObjectArrange = addSubMenu(mnuObject, "mnuObjectArrange", QStringLiteral("A&rrange"));
    mnuObjectArrangeToFront = addItem(mnuObjectArrange, "mnuObjectArrangeToFront",
        QStringLiteral("To &front"), keys(Qt::CTRL | Qt::Key_Home));
    mnuObjectArrangeToBack = addItem(mnuObjectArrange, "mnuObjectArrangeToBack",
        QStringLiteral("To &back"), keys(Qt::CTRL | Qt::Key_End));
    mnuObjectArrangeUp = addItem(mnuObjectArrange, "mnuObjectArrangeUp", QStringLiteral("One &up"),
        keys(Qt::CTRL | Qt::Key_Up));
    mnuObjectArrangeDown = addItem(mnuObjectArrange, "mnuObjectArrangeDown",
        QStringLiteral("One &down"), keys(Qt::CTRL | Qt::Key_Down));

    mnuOrder = topMenu("mnuOrder", QStringLiteral("O&rder"));
    mnuOrderOrder
        = addItem(mnuOrder, "mnuOrderOrder", QStringLiteral("&Order..."), keys(Qt::Key_F8));
    mnuOrderCheck = addItem(mnuOrder, "mnuOrderCheck", QStringLiteral("&Check..."));
    // Kept in a member so that LoadGuiOptions can hide the line together with the price row, under
    // the same configuration key.
    mnuOrderPriceSep = mnuOrder->addSeparator();
    mnuOrderPriceSep->setObjectName(QStringLiteral("mnuOrderPriceSep"));
    mnuOrderPrice = addItem(mnuOrder, "mnuOrderPrice", QStringLiteral("&Price list"));
    mnuOrderCDBurn = addItem(mnuOrder, "mnuOrderCDBurn", QStringLiteral("Write to &CD..."));
    mnuOrderUpload = addItem(mnuOrder, "mnuOrderUpload", QStringLiteral("&Upload..."));

    mnuView = topMenu("mnuView", QStringLiteral("&View"));
    mnuViewPreview
        = addItem(mnuView, "mnuViewPreview", QStringLiteral("&Preview"), keys(Qt::Key_F5));
    mnuViewExtras = addSubMenu(mnuView, "mnuViewExtras", QStringLiteral("&Extras"));
    mnuViewExtrasShowHide = addCheckItem(mnuViewExtras, "mnuViewExtrasShowHide",
        QStringLiteral("&Show/hide"), keys(Qt::CTRL | Qt::Key_H));
    mnuViewExtras->addSeparator();
    // The two arrays run in parallel, and the position also ties each row to its stored flag:
    // LoadGuiOptions and SaveWindowLayout use field i + 1 of the "extras" entry for row i.
    // Reordering the rows would give users the flags of other rows.
    const char* extras[] = {"mnuViewExtrasGrid", "mnuViewExtrasSelection", "mnuViewExtrasObjects",
        "mnuViewExtrasBleed", "mnuViewExtrasWarnings"};
    const char* extraCaptions[] = {"&Grid", "S&election", "&Objects", "&Bleed", "&Warnings"};
    for (int i = 0; i < 5; ++i) {
        mnuViewExtrasItems[i]
            = addCheckItem(mnuViewExtras, extras[i], QString::fromLatin1(extraCaptions[i]),
                // Ctrl+Alt with the key right of the full stop on the original keyboard.
                i == 0 ? keys(Qt::CTRL | Qt::ALT | Qt::Key_Slash) : QKeySequence());
        // The tags run from 1 to 5, so the grid has 1 and the warnings have 5. They equal the
        // row's field number in the stored "extras" entry, where field 0 belongs to the show/hide
        // row.
        mnuViewExtrasItems[i]->setProperty("tag", i + 1);
    }
    mnuViewExtras->addSeparator();
    mnuViewExtrasAll = addItem(mnuViewExtras, "mnuViewExtrasAll", QStringLiteral("&All"));
    mnuViewExtrasNone = addItem(mnuViewExtras, "mnuViewExtrasNone", QStringLiteral("&None"));
    mnuViewGridAlign = addCheckItem(mnuView, "mnuViewGridAlign", QStringLiteral("Grid &align"));
    mnuView->addSeparator();
    mnuViewCreativeMode
        = addCheckItem(mnuView, "mnuViewCreativeMode", QStringLiteral("&Creative mode"));

    mnuWindow = topMenu("mnuWindow", QStringLiteral("&Window"));
    mnuWindowMagnifier
        = addCheckItem(mnuWindow, "mnuWindowMagnifier", QStringLiteral("&Magnifier"));
    mnuWindowExplorer = addCheckItem(mnuWindow, "mnuWindowExplorer", QStringLiteral("&Explorer"));
    mnuWindowToolsLib
        = addCheckItem(mnuWindow, "mnuWindowToolsLib", QStringLiteral("&Tools and library"));

    mnuHelp = topMenu("mnuHelp", QStringLiteral("&Help"));
    mnuHelpHelp = addItem(mnuHelp, "mnuHelpHelp", QStringLiteral("&Help"), keys(Qt::Key_F1));
    mnuHelpTutorial = addItem(mnuHelp, "mnuHelpTutorial", QStringLiteral("&Tutorial"));
    mnuHelp->addSeparator();
    mnuHelpEmergency = addItem(mnuHelp, "mnuHelpEmergency", QStringLiteral("&Support..."));
    mnuHelpUpdate = addItem(mnuHelp, "mnuHelpUpdate", QStringLiteral("&Update..."));
    mnuHelpWebsite = addItem(mnuHelp, "mnuHelpWebsite", QStringLiteral("&Website"));
    mnuHelp->addSeparator();
    mnuHelpInfo = addItem(mnuHelp, "mnuHelpInfo", QStringLiteral("&Info..."));

    // The File rows; the other commands are routed with the command dispatch.
    connect(mnuFileNew, &QAction::triggered, this, [this] { StartProject(true); });
    connect(mnuFileOpen, &QAction::triggered, this, [this] { OpenProject(QString(), true); });
    // Save and Save as share one method and differ only in the kind they pass; closeEvent calls it
    // with a third kind.
    connect(mnuFileSave, &QAction::triggered, this, [this] { SaveProject(skSave); });
    connect(mnuFileSaveAs, &QAction::triggered, this, [this] { SaveProject(skSaveAs); });
    connect(mnuFileBackup, &QAction::triggered, this, [this] { BackupProject(); });
    connect(mnuFileRestore, &QAction::triggered, this, [this] { RestoreProject(); });
    // Exit closes the window instead of quitting the application, so closeEvent still runs, saves
    // the book and can refuse to close.
    connect(mnuFileExit, &QAction::triggered, this, &QWidget::close);
    connect(mnuEditAutoFill, &QAction::triggered, this, [this] { AutoFillProject(); });
    // The signal triggered comes from a user's action and not from setChecked, so code that sets
    // this check from stored settings does not run the handler.
    connect(mnuViewCreativeMode, &QAction::triggered, this,
        [this](bool checked) { SetCreativeModeUI(checked, false); });
}

// Needs the actions from BuildMenus and is called by CreateWorkspace after the tool bar pictures
// are loaded. The number given with each button is a position in that picture list, not a running
// count of the buttons.
void TfrmMain::BuildToolBar()
{
    ToolBar = CreateToolBar(this, QStringLiteral("ToolBar"), QSize(33, 32), ToolBarImages.get(),
        ToolBarImagesDisabled.get());
    // The background has to be filled first, because ToolBarCustomDraw paints only the logo over
    // it. CreateWorkspace removes this hook again if the logo cannot be loaded.
    ToolBar->OnDraw = [this](TZTPanel* bar, QPainter& painter) {
        painter.fillRect(bar->rect(), bar->palette().window());
        ToolBarCustomDraw(painter);
    };
    // With an action, the button takes over its text, tool tip and enabled state and follows later
    // changes. Without one it starts disabled, and other code has to enable it and give it
    // something to do.
    auto button = [this](const char* name, QAction* action, int image) {
        TZTToolButton* b = AddToolButton(ToolBar, QString::fromLatin1(name), image);
        // The button shows and runs its command; its picture stays the tool bar's.
        if (action)
            b->setDefaultAction(action);
        else
            b->setEnabled(false);
        return b;
    };
    // Only the divider named tbSep3 is kept in a member; for the others the return value is
    // dropped.
    auto separator
        = [this](const char* name) { return AddToolDivider(ToolBar, QLatin1String(name)); };
    tbNew = button("tbNew", mnuFileNew, 0);
    tbOpen = button("tbOpen", mnuFileOpen, 1);
    tbSave = button("tbSave", mnuFileSave, 2);
    separator("tbSep1");
    // Undo and redo are not bound to the rows of the Edit menu, so enabling mnuEditUndo or
    // mnuEditRedo has no effect on these two buttons. Their state has to be set separately.
    tbUndo = button("tbUndo", nullptr, 3);
    tbRedo = button("tbRedo", nullptr, 4);
    separator("tbSep2");
    tbAutoFill = button("tbAutoFill", mnuEditAutoFill, 9);
    TZTToolButton* image = button("tbImage", nullptr, 10);
    TZTToolButton* text = button("tbText", nullptr, 11);
    tbImage = image;
    tbText = text;
    // QToolButton::setMenu does not take ownership of a menu, so the two popups get the window as
    // parent, which deletes them. They are created without rows.
    pmnuObjectImage = new QMenu(this);
    pmnuObjectImage->setObjectName(QStringLiteral("pmnuObjectImage"));
    pmnuObjectText = new QMenu(this);
    pmnuObjectText->setObjectName(QStringLiteral("pmnuObjectText"));
    for (auto [b, menu] : {std::pair{image, pmnuObjectImage}, std::pair{text, pmnuObjectText}}) {
        b->SetStyle(TToolButtonStyle::tbsDropDown);
        b->setMenu(menu);
        // Splits the button in two: the arrow opens the menu, while a click on the picture stays a
        // click of the button itself.
        b->setPopupMode(QToolButton::MenuButtonPopup);
        // The bar was created for buttons of 33 by 32, so these two come out 46 wide and keep the
        // common height.
        b->resize(33 + 13, 32); // the arrow part beside the picture
    }
    tbSep3 = separator("tbSep3");
    // These four share the actions of the Object menu, so disabling the menu row for a command
    // disables its button as well.
    tbObjectCut = button("tbObjectCut", mnuObjectCut, 12);
    tbObjectCopy = button("tbObjectCopy", mnuObjectCopy, 13);
    tbObjectPaste = button("tbObjectPaste", mnuObjectPaste, 14);
    tbObjectDelete = button("tbObjectDelete", mnuObjectDelete, 15);
    separator("tbSep4");
    tbPreview = button("tbPreview", mnuViewPreview, 16);
    separator("tbSep5");
    tbOrder = button("tbOrder", mnuOrderOrder, 17);
    separator("tbSep6");
    tbHelp = button("tbHelp", mnuHelpHelp, 18);
}

} // namespace albumen
