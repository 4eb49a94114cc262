// The main window's command dispatch: every menu row, tool button and shortcut that the
// project commands do not serve, the data-driven menus (object templates, the workspace
// context menu), creative mode and the view extras, the window's key preview and the
// command states.

#include "shell/commands/CommandDispatch.h"

#include "controls/ComponentTag.h"
#include "controls/ImageList.h"
#include "controls/PopupMenus.h"
#include "controls/ShortCut.h"
#include "controls/ZTMenu.h"
#include "controls/ZTToolBar.h"
#include "document/objects/FBLayoutObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/pages/FBDoublePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/FileUtils.h"
#include "foundation/files/ShellUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/text/Format.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/PictureRefusalText.h"
#include "foundation/ui/Progress.h"
#include "foundation/ui/UnitWords.h"
#include "foundation/ui/WatchedWidget.h"
#include "foundation/ui/WriteFailureText.h"
#include "foundation/ui/ZTCommonUtilities.h"
#include "ordering/OrderingEntryPoints.h"
#include "platform/bitmap/ImageFileError.h"
#include "platform/imageview/ImageViewWidget.h"
#include "shell/check/PreOrderCheck.h"
#include "shell/commands/CommandStates.h"
#include "shell/commands/ShellEntryPoints.h"
#include "shell/main/MainWindow.h"
#include "shell/main/Plugins.h"
#include "shell/panels/FmNavigation.h"
#include "shell/panels/FmTools.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <exception>

namespace albumen {

// -- pure parts ---------------------------------------------------------------------------------

int MirrorNavigationCode(int code, bool rightToLeft)
{
    // In a right-to-left layout the ends and directions change places: First becomes Last,
    // MoveLeft becomes MoveRight. Applying the swap twice gives the first code again. Codes
    // without a direction, such as inserting or deleting pages, pass through unchanged.
    if (!rightToLeft)
        return code;
    switch (code) {
    case NavigationCode::First:
        return NavigationCode::Last;
    case NavigationCode::Last:
        return NavigationCode::First;
    case NavigationCode::Previous:
        return NavigationCode::Next;
    case NavigationCode::Next:
        return NavigationCode::Previous;
    case NavigationCode::MoveLeft:
        return NavigationCode::MoveRight;
    case NavigationCode::MoveRight:
        return NavigationCode::MoveLeft;
    default:
        return code;
    }
}

// The order of the rows is part of the contract. WorkspacePopupStates and WorkspacePopupClick
// number the rows from 256 without counting separators: cut is the fourth such row and has tag
// 259, the object check has 269. A row put in or taken out shifts the numbers after it, and both
// functions must follow.
const std::vector<TZTPopupItem>& WorkspacePopupTable()
{
    // A shortcut is a key code combined with the Ctrl bit, cast back to 16 bits because the
    // combination is computed as an int.
    constexpr std::uint16_t ctrl = scCtrl;
    static const std::vector<TZTPopupItem> table = {
        {256, 0, -1, 0}, // edit
        {256, 0, -1, 0}, // edit a calendar's dates
        {256, 0, -1, 0}, // clear the content / reset the background
        {256, kPopupSeparator, -1, 0}, {256, 0, 5, std::uint16_t(ctrl | 'X')},
        {256, 0, 6, std::uint16_t(ctrl | 'C')}, {256, 0, 8, 0}, // delete
        {256, kPopupSeparator, -1, 0}, {256, 0, -1, 0}, // lock
        {256, 0, -1, 0}, // keep aspect ratio
        {256, kPopupSeparator, -1, 0}, {256, 0, -1, 0}, // arrange
        {256, kPopupSubMenu, -1, std::uint16_t(ctrl | 0x24)}, // to front (Home)
        {256, 0, -1, std::uint16_t(ctrl | 0x23)}, // to back (End)
        {256, 0, -1, std::uint16_t(ctrl | 0x26)}, // one up
        {256, 0, -1, std::uint16_t(ctrl | 0x28)}, // one down
        {256, kPopupSeparator | kPopupEndSubMenu, -1, 0}, {256, 0, -1, 0}, // check the object
    };
    return table;
}

// Appends to two parallel lists, where states[i] belongs to tags[i]; the caller passes them in
// empty. Rows that do not apply to the kind are simply not listed, so what happens to those is up
// to ApplyPopupItemStates.
void WorkspacePopupStates(const PopupSnapshot& s, QList<int>& tags, QList<int>& states)
{
    constexpr int disabled = kPopupStateDisabled;
    constexpr int hidden = kPopupStateHidden;
    constexpr int checked = kPopupStateChecked;
    // Combined into the rows that need creative mode, beside their other flags: a cut that is
    // neither possible nor permitted is both disabled and hidden.
    const int H = s.Hidden ? hidden : 0;
    const auto add = [&](int tag, int state) {
        tags << tag;
        states << state;
    };
    const int emptyState = s.Empty ? disabled : 0;
    // Hidden rather than disabled: an object without a warning does not show the check row at all.
    const int warningState = s.Warning ? 0 : hidden;
    // The submenu row and its four commands, shared by calendars and the default kinds.
    // Backgrounds and spines leave them out.
    const auto arrange = [&] {
        add(264, H);
        add(265, (s.ToFront ? 0 : disabled) | H);
        add(266, (s.ToBack ? 0 : disabled) | H);
        add(267, (s.Up ? 0 : disabled) | H);
        add(268, (s.Down ? 0 : disabled) | H);
    };
    switch (s.Kind) {
    case otBackground:
        // Clearing disappears when the page forbids background editing, and is greyed when there
        // is nothing to clear. The edit row is not listed for a background.
        add(258, (s.NoBackgroundEdit ? hidden : 0) | emptyState);
        add(269, warningState);
        break;
    case otSpine:
        add(256, 0);
        add(258, emptyState);
        add(269, warningState);
        break;
    case otCalendarium:
        add(256, 0);
        // The row for a calendar's dates appears when the style permits it and creative mode is
        // available.
        add(257, (s.DateEdit ? 0 : hidden) | H);
        arrange();
        break;
    default:
        add(256, 0);
        add(258, emptyState);
        add(259, (s.Cut ? 0 : disabled) | H);
        add(260, (s.Copy ? 0 : disabled) | H);
        add(261, H);
        add(262, (s.Lock ? 0 : disabled) | (s.LockChecked ? checked : 0) | H);
        add(263, (s.Aspect ? 0 : disabled) | (s.AspectChecked ? checked : 0) | H);
        arrange();
        add(269, warningState);
        break;
    }
}

// Sorts the templates into an image and a text plan, keeping their order. A separator is planned
// where the fourth letter of the file name changes: obja1, obja2, objb1 get one before the third.
// The input must therefore be sorted by name, or groups would be split up and separated
// repeatedly.
void PlanObjectMenus(const std::vector<ObjectTemplateInfo>& templates,
    std::vector<ObjectMenuEntry>& images, std::vector<ObjectMenuEntry>& texts)
{
    images.clear();
    texts.clear();
    // One letter per plan, so a change among the images causes no separator among the texts.
    QChar letters[2] = {u'a', u'a'};
    for (std::size_t i = 0; i < templates.size(); ++i) {
        const ObjectTemplateInfo& info = templates[i];
        // Spaces around the word and its case do not matter. A template of another subtype is left
        // out of both plans.
        const QString subtype = info.SubType.trimmed().toLower();
        const int group = subtype == QLatin1String("image") ? 0
            : subtype == QLatin1String("text")              ? 1
                                                            : -1;
        if (group < 0)
            continue;
        std::vector<ObjectMenuEntry>& menu = group == 0 ? images : texts;
        // A name too short for a group letter stays in the group before it.
        const QChar letter
            = info.FileName.size() >= 4 ? info.FileName[3].toLower() : letters[group];
        if (letter != letters[group]) {
            ObjectMenuEntry separator;
            separator.Separator = true;
            menu.push_back(separator);
            letters[group] = letter;
        }
        ObjectMenuEntry entry;
        // Counts the position in the full list, skipped templates included. With an image, an
        // unknown subtype and a text, the tags are 256 and 258, so tag minus 256 still finds the
        // right file.
        entry.Tag = 256 + int(i);
        entry.WidthMM = info.WidthMM;
        entry.HeightMM = info.HeightMM;
        // Tested before the entry is added, so the first real entry of a plan becomes the standard
        // one. A separator in front of it does not count.
        entry.Standard = std::none_of(
            menu.begin(), menu.end(), [](const ObjectMenuEntry& e) { return !e.Separator; });
        menu.push_back(entry);
    }
}

// Fills a link pattern with values. Texts are percent-encoded first, so a product called A&B
// arrives as A%26B and cannot start a new parameter; numbers go in as they are. The pattern itself
// is not encoded and has to be a valid address already.
QString FormatLink(const QString& pattern, const FormatArguments& arguments)
{
    FormatArguments encoded;
    // Percent encoding yields plain ASCII, so reading the bytes as Latin-1 loses nothing.
    for (const FormatArgument& argument : arguments)
        encoded << (argument.isText()
                ? FormatArgument(QString::fromLatin1(QUrl::toPercentEncoding(argument.text())))
                : argument);
    try {
        return FormatList(pattern, encoded);
    } catch (const FormatError& error) {
        // The fault is logged and the result is empty, which both callers take as a sign to open
        // nothing.
        DebugLog(QStringLiteral("Link pattern \"%1\" does not fit its values: %2")
                     .arg(pattern, QString::fromUtf8(error.what())));
        return {};
    }
}

// -- the window's side ----------------------------------------------------------------------------

namespace {

// The window previews the keys of all its controls, as a form with key preview does.
class KeyPreview : public QObject {
public:
    explicit KeyPreview(TfrmMain* window) : QObject(window), window_(window) {}

protected:
    // Sits on the application and so sees the key presses of all widgets. Those outside this
    // window, dialogs among them, pass through untouched. For the rest FormKeyDown decides, and
    // true from it keeps the key from the widget.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        QWidget* widget = WatchedWidget(watched);
        if (!widget || widget->window() != window_)
            return false;
        return window_->FormKeyDown(static_cast<QKeyEvent*>(event)->key(), widget);
    }

private:
    TfrmMain* window_;
};

void setHint(QToolButton* button, const QString& hint)
{
    if (button)
        button->setToolTip(hint);
}

} // namespace

// Connects menus, buttons and document callbacks to their handlers. It must run once, after the
// document and the menus exist: document_ is used without a test, and a second run would connect
// everything again, so that one click ran a command twice.
void TfrmMain::InstallCommandDispatch()
{
    // The price list and the web site both open their address through this member, so replacing it
    // redirects both.
    OpenLink = [](const QString& address) { return OpenURL(address); };
    // The document's own questions go to the window's message boxes.
    document_->ConfirmPages = [this](const QString& text, bool warning) {
        // Any answer but OK counts as a refusal. The warning flag changes the kind of box, not its
        // buttons.
        return AskUser(text, warning ? mtWarning : mtConfirmation, mbOK | mbCancel) == mrOk;
    };
    document_->ConfirmDelete = [this](const QString& text) {
        return AskUser(text, mtConfirmation, mbYes | mbNo) == mrYes;
    };
    // A pasted picture is decoded off the GUI thread, with Cancel, as opening one is.
    document_->DecodeOffGuiThread
        = [this](const std::function<void(std::atomic<bool> & stop)>& decode) {
              // The work holds state and decode by reference, so both have to live until
              // RunInBackground returns. Cancel reaches the decoder through state.Stop, which it
              // is given to watch.
              TBackgroundWork state;
              return RunInBackground(
                  Text(QStringLiteral("TxtPasting")), QString(), TCancelButton::Shown, state, [&] {
                      decode(state.Stop);
                      return true;
                  });
          };
    document_->PictureRefused = [this](const QString&, const std::exception_ptr& failure) {
        QString why;
        // The failure arrives as an exception pointer and has to be thrown again before its type
        // can be told. The handler for picture errors stands before the general one so that it
        // gets the more exact text. An unknown type leaves the reason empty.
        try {
            std::rethrow_exception(failure);
        } catch (const ImageFileError& error) {
            why = PictureRefusalText(error);
        } catch (const std::exception& error) {
            why = QString::fromLocal8Bit(error.what());
        } catch (...) {
        }
        QString text = Text(QStringLiteral("MsgPasteRefused"));
        // If the translated message has no fitting place for the reason, the bare reason is shown
        // instead.
        try {
            text = Format(text, why);
        } catch (const std::exception&) {
            text = why;
        }
        // Queued, so the box opens after the paste has returned to the event loop. The text is
        // captured by value because this function's locals are gone by then.
        QMetaObject::invokeMethod(
            this, [this, text] { AskUser(text, mtError, mbOK); }, Qt::QueuedConnection);
    };
    // Told in the middle of a command: the message waits until the command has finished.
    document_->WriteFailed = [this](const QString& messageName) {
        // The failure is copied now, as a later write could replace LastWriteFailure before the
        // queued message is shown.
        QMetaObject::invokeMethod(
            this,
            [this, messageName, failure = document_->LastWriteFailure] {
                AskUser(EditNotWrittenText(Text(messageName), failure), mtError, mbOK);
            },
            Qt::QueuedConnection);
    };

    // Passes the action itself as the sender. The handlers tell commands apart by comparing that
    // pointer with the window's members.
    const auto route = [this](QAction* item, void (TfrmMain::*handler)(QObject*)) {
        connect(item, &QAction::triggered, this, [this, item, handler] { (this->*handler)(item); });
    };
    for (QAction* item : {mnuEditUndo, mnuEditRedo, mnuEditNavigateFirst, mnuEditNavigatePrev,
             mnuEditNavigateNext, mnuEditNavigateLast, mnuEditMoveLeft, mnuEditMoveRight,
             mnuEditPagesInsert, mnuEditPagesDelete})
        route(item, &TfrmMain::mnuEditClick);
    connect(mnuEditPages, &QMenu::triggered, this, [this](QAction* item) {
        // The menu reports its other actions here too. The tag lets only the page count items
        // through, so an item with a connection of its own does not run twice.
        if (item->property("tag").toInt() == kPageCountTag)
            mnuEditClick(item);
    });
    for (QAction* item :
        {mnuObjectCut, mnuObjectCopy, mnuObjectPaste, mnuObjectDelete, mnuObjectContentCopy,
            mnuObjectContentPaste, mnuObjectLock, mnuObjectAspectRatio, mnuObjectArrangeToFront,
            mnuObjectArrangeToBack, mnuObjectArrangeUp, mnuObjectArrangeDown})
        route(item, &TfrmMain::mnuObjectClick);
    // The tool buttons hand in the menu's action as the sender and so take the same branch as the
    // menu.
    connect(tbUndo, &QToolButton::clicked, this, [this] { mnuEditClick(mnuEditUndo); });
    connect(tbRedo, &QToolButton::clicked, this, [this] { mnuEditClick(mnuEditRedo); });
    // Off until UpdateCommandStates has looked at the document.
    tbUndo->setEnabled(false);
    tbRedo->setEnabled(false);
    // Unlike undo and redo, these two are the sender themselves: BuildObjectMenus gives them the
    // tag of the template they insert.
    for (QToolButton* button : {tbImage, tbText}) {
        button->setEnabled(false);
        connect(button, &QToolButton::clicked, this, [this, button] { mnuObjectClick(button); });
    }
    // The order items of their own come from plug-ins; the price list is ours.
    connect(mnuOrder, &QMenu::triggered, this, [this](QAction* item) {
        // mnuOrderClick hands everything but the price list to the plug-ins by name, so these four
        // must not get there.
        if (item != mnuOrderOrder && item != mnuOrderCheck && item != mnuOrderCDBurn
            && item != mnuOrderUpload)
            mnuOrderClick(item);
    });
    connect(mnuOrderCheck, &QAction::triggered, this, [] { ExecuteCheck(2, nullptr); });
    route(mnuViewPreview, &TfrmMain::mnuViewClick);
    route(mnuViewExtrasShowHide, &TfrmMain::mnuViewClick);
    for (QAction* item : mnuViewExtrasItems)
        route(item, &TfrmMain::mnuViewClick);
    route(mnuViewExtrasAll, &TfrmMain::mnuViewClick);
    route(mnuViewExtrasNone, &TfrmMain::mnuViewClick);
    route(mnuViewGridAlign, &TfrmMain::mnuViewClick);
    for (QAction* item : {mnuHelpHelp, mnuHelpTutorial, mnuHelpEmergency, mnuHelpUpdate,
             mnuHelpWebsite, mnuHelpInfo})
        route(item, &TfrmMain::mnuHelpClick);
    connect(mnuFileSettings, &QAction::triggered, this, [this] { ShowSettings(); });
    // A key press goes to the focused widget and not to the window, so the filter is installed on
    // the application. The window owns it, and Qt drops the filter when it is destroyed.
    qApp->installEventFilter(new KeyPreview(this));
}

// Serves the Edit menu, the undo and redo buttons and the navigation bar. Undo, redo and the page
// count are carried out directly; the rest is first turned into a navigation code, so that menu
// and bar share one switch.
void TfrmMain::mnuEditClick(QObject* sender)
{
    if (!document_ || document_->NoBook)
        return;
    if (sender == mnuEditUndo) {
        document_->Undo();
    } else if (sender == mnuEditRedo) {
        document_->Redo();
    } else if (auto* item = qobject_cast<QAction*>(sender);
               item && item->property("tag").toInt() == kPageCountTag) {
        // The position in the menu, less the items that come before the counts, is the entry in
        // the list: the action at kPageCountItemsOffset + 2 chooses entry 2. Inserting a menu item
        // ahead of the counts means adjusting that constant.
        Navigation->SetListedPageCount(
            int(mnuEditPages->actions().indexOf(item)) - kPageCountItemsOffset);
    } else {
        int code = 0;
        // The bar is one sender for several buttons, so it must have stored the pressed one in
        // ButtonCode before calling.
        if (sender == Navigation)
            code = Navigation->ButtonCode;
        else if (sender == mnuEditNavigateFirst)
            code = NavigationCode::First;
        else if (sender == mnuEditNavigatePrev)
            code = NavigationCode::Previous;
        else if (sender == mnuEditNavigateNext)
            code = NavigationCode::Next;
        else if (sender == mnuEditNavigateLast)
            code = NavigationCode::Last;
        else if (sender == mnuEditMoveLeft)
            code = NavigationCode::MoveLeft;
        else if (sender == mnuEditMoveRight)
            code = NavigationCode::MoveRight;
        else if (sender == mnuEditPagesInsert)
            code = NavigationCode::InsertPages;
        else if (sender == mnuEditPagesDelete)
            code = NavigationCode::DeletePages;
        const int current = document_->CurrentIndex;
        // Mirrored here for menu and bar alike. In a right-to-left layout Move left arrives as
        // MoveRight and takes the double page from index 3 to 4.
        switch (MirrorNavigationCode(code, RightToLeftLayout())) {
        case NavigationCode::First:
            document_->FirstDoublePage();
            break;
        case NavigationCode::Previous:
            document_->PriorDoublePage();
            break;
        case NavigationCode::Next:
            document_->NextDoublePage();
            break;
        case NavigationCode::Last:
            document_->LastDoublePage();
            break;
        case NavigationCode::MoveLeft:
            Navigation->MoveDoublePage(current, current - 1);
            break;
        case NavigationCode::MoveRight:
            Navigation->MoveDoublePage(current, current + 1);
            break;
        case NavigationCode::InsertPages:
            document_->AddPages(TFBEdit::Confirm::Ask);
            break;
        case NavigationCode::DeletePages:
            document_->DeletePages(TFBEdit::Confirm::Ask);
            break;
        default:
            // An unknown code changed nothing, so the selection and the command states are left
            // alone.
            return;
        }
        SelectionChanged();
    }
    // The Object group is refreshed as well, because another double page or an undone step can
    // change what is selected.
    UpdateCommandStates(CommandGroup::Edit | CommandGroup::Object);
}

void TfrmMain::mnuObjectClick(QObject* sender)
{
    // Objects can be changed in creative mode only. Besides the Object menu, the workspace popup
    // ends here for its object commands, since it triggers the same actions.
    if (!document_ || document_->NoBook || !document_->CreativeMode)
        return;
    TFBEdit& doc = *document_;
    if (sender == mnuObjectCut)
        doc.CutObject();
    else if (sender == mnuObjectCopy)
        doc.CopyObject();
    else if (sender == mnuObjectPaste)
        doc.PasteObjects(true);
    else if (sender == mnuObjectContentCopy)
        doc.CopyObjectContent();
    else if (sender == mnuObjectContentPaste)
        doc.PasteObjectContent();
    else if (sender == mnuObjectDelete)
        doc.DeleteObject(TFBEdit::AskFirst::Ask);
    else if (sender == mnuObjectLock)
        doc.LockObject(mnuObjectLock->isChecked()); // the item toggled before it got here
    else if (sender == mnuObjectAspectRatio)
        doc.SetObjectAspectRatio(mnuObjectAspectRatio->isChecked());
    else if (sender == mnuObjectArrangeToFront)
        doc.ArrangeObject(TFBEdit::ArrangeToFront);
    else if (sender == mnuObjectArrangeToBack)
        doc.ArrangeObject(TFBEdit::ArrangeToBack);
    else if (sender == mnuObjectArrangeUp)
        doc.ArrangeObject(TFBEdit::ArrangeOneUp);
    else if (sender == mnuObjectArrangeDown)
        doc.ArrangeObject(TFBEdit::ArrangeOneDown);
    else {
        // Template items and the two buttons carry 256 + the template's index. The whole
        // index counts: masking it to a byte would add the first template for the 257th.
        const int index = ComponentTag(sender) - 256;
        // A button without a template has tag 0, which gives -256 and is dropped here. Tag 258
        // gives index 2, the third file in StandardObjects. The new object is added already
        // selected.
        if (index >= 0 && index < StandardObjects.size())
            doc.ObjectAdd(StandardObjects[index], LayoutObjectState::losSelected);
    }
    UpdateCommandStates(CommandGroup::Object);
}

void TfrmMain::mnuOrderClick(QObject* sender)
{
    auto* item = qobject_cast<QAction*>(sender);
    if (!item)
        return;
    if (item != mnuOrderPrice) {
        // The object name tells the plug-ins which of their items was chosen.
        CallPlugins(1, item->objectName());
        return;
    }
    // Without a configured pattern there is no price list to open.
    const QString pattern = ReadConfigValue(QStringLiteral("pricelink"));
    if (pattern.isEmpty() || !document_)
        return;
    // The configured pattern depends on this order of values: product, pages, language, format.
    // Changing it would break patterns already in use.
    const QString address = FormatLink(pattern,
        {document_->GetProductText(), Navigation->ListedPagesText(),
            EnvironmentValues().currentLanguage, document_->Format});
    if (!address.isEmpty())
        OpenLink(address);
}

void TfrmMain::mnuViewClick(QObject* sender)
{
    auto* item = qobject_cast<QAction*>(sender);
    if (!item || !item->isVisible())
        return;
    const int tag = item->property("tag").toInt();
    if (item == mnuViewPreview) {
        ExecutePreview();
    } else if (item == mnuViewExtrasShowHide || (tag >= 1 && tag <= 5)) {
        // Qt has toggled the check before this runs. A set radio mark means the extra was checked
        // while the extras were hidden, so the click brings it back instead of unchecking it: the
        // mark goes, the check is set again and the display is forced.
        if (item->property("radio").toBool()) {
            item->setProperty("radio", false);
            item->setChecked(true);
            ApplyViewExtras(true);
        } else {
            // A click on a single extra has a positive tag and shows the checked extras even while
            // Show/hide is off.
            ApplyViewExtras(tag > 0);
        }
    } else if (item == mnuViewExtrasAll || item == mnuViewExtrasNone) {
        const bool on = item == mnuViewExtrasAll;
        // Setting a check in code does not send triggered, so none of these lines comes back into
        // this handler, and one ApplyViewExtras at the end covers them all.
        mnuViewExtrasShowHide->setChecked(on);
        for (QAction* extra : mnuViewExtrasItems)
            extra->setChecked(on);
        ApplyViewExtras(false);
    } else if (item == mnuViewGridAlign) {
        if (document_ && document_->Grid)
            document_->Grid->SetSnap(mnuViewGridAlign->isChecked());
        if (document_)
            document_->UpdateSelectionHandles();
    }
    UpdateCommandStates(CommandGroup::View);
}

void TfrmMain::mnuHelpClick(QObject* sender)
{
    if (sender == mnuHelpHelp) {
        ShowHelp(QString());
    } else if (sender == mnuHelpTutorial) {
        ShowHelp(QStringLiteral("quickstart"));
    } else if (sender == mnuHelpEmergency) {
        ExecuteEmergency();
    } else if (sender == mnuHelpUpdate) {
        // Unsaved work has to be saved before the update starts. Cancelling the question or a save
        // that does not finish abandons the update with the project still open.
        if (document_ && !document_->NoBook && document_->Modified) {
            if (AskUser(
                    Text(QStringLiteral("MsgSaveBeforeUpdate")), mtConfirmation, mbOK | mbCancel)
                != mrOk)
                return;
            if (SaveProject(skSave) != srDone)
                return;
        }
        // exit only asks the event loop to end; this handler still returns in the ordinary way.
        if (ExecuteUpdate() == 2)
            QApplication::exit(0);
    } else if (sender == mnuHelpWebsite) {
        const QString pattern = ReadConfigValue(QStringLiteral("homepage"));
        if (!pattern.isEmpty()) {
            // Here the pattern gets the language first and the edition second, unlike the price
            // list.
            const QString address = FormatLink(
                pattern, {EnvironmentValues().currentLanguage, EnvironmentValues().editionId});
            if (!address.isEmpty())
                OpenLink(address);
        }
    } else if (sender == mnuHelpInfo) {
        ShowAboutBox();
    }
}

void TfrmMain::ShowSettings()
{
    if (ExecuteSettings(-1))
        ApplySettings(false);
}

// Returns true when the key has been used up. The search for an input field climbs through the
// parents because the focus may lie on an inner part of a spin box or combo box.
bool TfrmMain::FormKeyDown(int key, QWidget* focus)
{
    if (key != Qt::Key_Delete && key != Qt::Key_Backspace)
        return false;
    if (!document_ || document_->NoBook || !document_->CreativeMode || document_->Busy != 0)
        return false;
    // Keys typed into a field belong to the field.
    for (QWidget* w = focus; w; w = w->parentWidget())
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w)
            || qobject_cast<QComboBox*>(w))
            return false;
    if (key == Qt::Key_Delete) {
        // Triggering a disabled action does nothing, so without this test the key would be
        // swallowed with no effect. False lets the focused widget have it.
        if (!mnuObjectDelete->isEnabled())
            return false;
        // Goes through the action and so takes the same path as the menu, including the question
        // before deleting.
        mnuObjectDelete->trigger();
        return true;
    }
    // Ctrl+Backspace takes a photo's mask or frame off instead of emptying it
    return Tools->HandleKey(key, QApplication::keyboardModifiers());
}

// -- data-driven menus ------------------------------------------------------------------------

void TfrmMain::BuildObjectMenus()
{
    // Starts from nothing, so the method can run again. The old items carry indices into
    // StandardObjects and must be gone before that list is replaced.
    for (QMenu* menu : {mnuObjectImage, mnuObjectText, pmnuObjectImage, pmnuObjectText})
        menu->clear();
    // 0 means no template yet. The loop below relies on it to give each button the first entry of
    // its group, and a button whose group is empty keeps it.
    SetComponentTag(tbImage, 0);
    SetComponentTag(tbText, 0);
    StandardObjects.clear();
    ListFiles(ExpandToNativePath(QStringLiteral("{libroot}/objects")), QStringLiteral("data"),
        false, StandardObjects);
    // Must come before the tags are made, since they are positions in this list. PlanObjectMenus
    // also needs the names in order to find its groups.
    StandardObjects.sort(Qt::CaseInsensitive);
    std::vector<ObjectTemplateInfo> templates;
    templates.reserve(std::size_t(StandardObjects.size()));
    for (const QString& file : StandardObjects) {
        const QSettings ini(file, QSettings::IniFormat);
        ObjectTemplateInfo info;
        info.FileName = QFileInfo(file).fileName();
        info.SubType = ini.value(QStringLiteral("common/subtype")).toString();
        info.WidthMM = ini.value(QStringLiteral("common/width")).toDouble();
        info.HeightMM = ini.value(QStringLiteral("common/height")).toDouble();
        // Added for each file, even one without usable values, whose sizes then read as 0. Leaving
        // a file out would shift the indices against StandardObjects.
        templates.push_back(info);
    }
    // Index 0 is images and 1 is texts, here and in the three arrays below.
    std::vector<ObjectMenuEntry> plans[2];
    PlanObjectMenus(templates, plans[0], plans[1]);
    const QString sizePattern = Text(QStringLiteral("TxtPlaceHolderSize"));
    const QString standard = Text(QStringLiteral("TxtStandardObject"));
    QMenu* menus[2] = {mnuObjectImage, mnuObjectText};
    QMenu* dropDowns[2] = {pmnuObjectImage, pmnuObjectText};
    QToolButton* buttons[2] = {tbImage, tbText};
    for (int group = 0; group < 2; ++group) {
        for (const ObjectMenuEntry& entry : plans[group]) {
            if (entry.Separator) {
                menus[group]->addSeparator();
                dropDowns[group]->addSeparator();
                continue;
            }
            QString size;
            // A translated pattern that does not fit its three values must not cost the menu its
            // items, so the size is then put together directly.
            try {
                size = Format(sizePattern, FormatLength(entry.WidthMM),
                    FormatLength(entry.HeightMM), GlobalLengthUnitName());
            } catch (const FormatError&) {
                size = SizeText(FormatLength(entry.WidthMM), FormatLength(entry.HeightMM)) + u' '
                    + GlobalLengthUnitName();
            }
            QAction* item = menus[group]->addAction(size);
            SetComponentTag(item, entry.Tag);
            connect(item, &QAction::triggered, this, [this, item] { mnuObjectClick(item); });
            // True for the first entry of the group only, which is also its standard one. A plain
            // click on the button therefore inserts the standard object.
            if (ComponentTag(buttons[group]) == 0)
                SetComponentTag(buttons[group], entry.Tag);
            // The standard entry gets a name, a function key and no place in the drop-down,
            // because the button itself already inserts it. In right-to-left languages the size
            // stands before the name.
            if (entry.Standard) {
                item->setText(RightToLeftLayout()
                        ? QStringLiteral("(") + size + QStringLiteral(") ") + standard
                        : standard + QStringLiteral(" (") + size + u')');
                item->setShortcut(QKeySequence(group == 0 ? Qt::Key_F11 : Qt::Key_F12));
                continue;
            }
            QAction* copy = dropDowns[group]->addAction(size);
            SetComponentTag(copy, entry.Tag);
            connect(copy, &QAction::triggered, this, [this, copy] { mnuObjectClick(copy); });
        }
    }
    for (QMenu* menu : {mnuObjectImage, mnuObjectText, pmnuObjectImage, pmnuObjectText})
        HookRunTimeMenu(menu);
}

void TfrmMain::BuildWorkspacePopup()
{
    // Deleting the old menu also removes its items and connections, and null is fine at the first
    // call.
    delete WorkspacePopup;
    WorkspacePopup = new QMenu(this);
    WorkspacePopup->setObjectName(QStringLiteral("WorkspacePopup"));
    BuildPopupMenu(WorkspacePopup, WorkspacePopupTable(), Text(QStringLiteral("TxtPopup")),
        [this](QObject* sender) { WorkspacePopupClick(sender); });
    ApplyPopupImages(WorkspacePopup, MenuImages.get());
    // The states depend on the selected object, so they are worked out each time the menu opens.
    connect(WorkspacePopup, &QMenu::aboutToShow, this, [this] { WorkspacePopupShow(); });
    HookRunTimeMenu(WorkspacePopup);
    // The document keeps this pointer as well. Without the new value it would still hold the menu
    // deleted above after a rebuild.
    if (document_)
        document_->PopupMenu = WorkspacePopup;
}

// Carries out a popup row. Most rows trigger the matching Object menu action instead of calling
// the document, so both menus behave alike and a disabled action does nothing here either.
void TfrmMain::WorkspacePopupClick(QObject* sender)
{
    if (!document_ || document_->NoBook)
        return;
    TFBLayoutObject* selected = document_->Selected;
    // The low byte is the row's number: 259 is 0x103 and gives 3, cut. This holds for fewer than
    // 256 rows, which the fixed table keeps well below.
    switch (ComponentTag(sender) & 0xFF) {
    case 0:
    case 1:
        ObjectDblClick(selected, ComponentTag(sender) & 0xFF);
        break;
    case 2:
        if (!selected)
            break;
        // Clearing goes to a different command per kind, and images use number 2 where the others
        // use 0. Kinds not named here, calendars among them, do nothing.
        switch (selected->Kind()) {
        case otBackground:
            document_->BackgroundCommand(0, QString(), selected);
            break;
        case otImage:
            document_->ImageCommand(2, QString(), selected);
            break;
        case otText:
            document_->TextCommand(0, QString(), selected);
            break;
        case otSpine:
            document_->SpineCommand(0, QString(), selected);
            break;
        default:
            break;
        }
        break;
    case 3:
        mnuObjectCut->trigger();
        break;
    case 4:
        mnuObjectCopy->trigger();
        break;
    case 5:
        mnuObjectDelete->trigger();
        break;
    case 6:
        // Triggering toggles the checkable action first, and mnuObjectClick then reads the new
        // check. Calling the handler directly would pass on the old one.
        mnuObjectLock->trigger();
        break;
    case 7:
        mnuObjectAspectRatio->trigger();
        break;
    // Number 8 is missing because it belongs to the Arrange row, which opens the submenu and has
    // no command.
    case 9:
        mnuObjectArrangeToFront->trigger();
        break;
    case 10:
        mnuObjectArrangeToBack->trigger();
        break;
    case 11:
        mnuObjectArrangeUp->trigger();
        break;
    case 12:
        mnuObjectArrangeDown->trigger();
        break;
    case 13:
        ExecuteCheck(4, selected);
        break;
    default:
        break;
    }
}

void TfrmMain::WorkspacePopupShow()
{
    if (!document_ || document_->NoBook || !document_->Selected)
        return;
    // An exception must not escape into Qt's event handling. After a failure the menu still opens,
    // with the states it had before.
    try {
        // The Object menu's states must be current: the popup copies them.
        UpdateCommandStates(CommandGroup::Object);
        const TFBLayoutObject* object = document_->Selected;
        const TFBDoublePage* page = document_->GetCurrentDoublePage();
        // Without a double page no option is set, so nothing is forbidden on its account.
        const TFBPageOptions options = page ? page->GetPageOptions() : 0;
        PopupSnapshot s;
        s.Kind = object->Kind();
        s.Hidden = !document_->CreativeMode || (options & PageOption::poNoCreativeMode);
        s.Empty = object->IsEmpty();
        if (const TFBObjectIni* keys = object->KeyStore()) {
            // A copy, so leaving out wlEmpty does not alter the object's own record. An object
            // whose one warning is that it is empty gets no check row.
            TFBWarningStates warnings = keys->Warnings;
            warnings.Exclude(wlEmpty);
            s.Warning = !warnings.Empty();
        }
        s.NoBackgroundEdit = options & PageOption::poNoBackgroundEdit;
        s.DateEdit = document_->StyleValue(QStringLiteral("controls"), QStringLiteral("dateedit"))
            == QStringLiteral("1");
        s.Cut = mnuObjectCut->isEnabled();
        s.Copy = mnuObjectCopy->isEnabled();
        s.Lock = mnuObjectLock->isEnabled();
        s.LockChecked = mnuObjectLock->isChecked();
        s.Aspect = mnuObjectAspectRatio->isEnabled();
        s.AspectChecked = mnuObjectAspectRatio->isChecked();
        s.ToFront = mnuObjectArrangeToFront->isEnabled();
        s.ToBack = mnuObjectArrangeToBack->isEnabled();
        s.Up = mnuObjectArrangeUp->isEnabled();
        s.Down = mnuObjectArrangeDown->isEnabled();
        QList<int> tags, states;
        WorkspacePopupStates(s, tags, states);
        ApplyPopupItemStates(WorkspacePopup, tags, states);
    } catch (const std::exception& error) {
        DebugLog(QStringLiteral("Context menu states: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        DebugLog(QStringLiteral("Context menu states: unknown error"));
    }
}

// -- creative mode, view extras, command states --------------------------------------------------

void TfrmMain::SetCreativeModeUI(bool on, bool hideMenuItem)
{
    // Visibility is settled before the extras at the end, since ApplyViewExtras counts visible
    // items only. hideMenuItem takes away the menu's switch and has no effect on the mode itself.
    creativeMode_ = on;
    // The separator stays in the bar and is only shown with the object buttons.
    tbSep3->setVisible(on);
    if (document_)
        document_->SetCreativeMode(on);
    mnuViewCreativeMode->setChecked(on);
    mnuViewCreativeMode->setVisible(!hideMenuItem);
    mnuObject->menuAction()->setVisible(on);
    // The first two extras belong to creative mode. Hiding them takes them out of the display but
    // keeps their checks, so they return with the mode.
    mnuViewExtrasItems[0]->setVisible(on);
    mnuViewExtrasItems[1]->setVisible(on);
    mnuViewGridAlign->setVisible(on);
    // Has to follow the change of visibility above: outside creative mode the item is hidden and
    // snapping goes off, while its check is kept for later.
    if (document_ && document_->Grid)
        document_->Grid->SetSnap(mnuViewGridAlign->isVisible() && mnuViewGridAlign->isChecked());
    for (QToolButton* b :
        {tbImage, tbText, tbObjectCut, tbObjectCopy, tbObjectPaste, tbObjectDelete})
        b->setVisible(on);
    // Comes after the buttons were shown or hidden, so the bar is arranged for the ones now in it.
    ToolBar->ArrangeButtons();
    ApplyViewExtras(false);
}

void TfrmMain::ApplyViewExtras(bool force)
{
    // The "radio" memory of an item: its check state while Show/hide is off.
    const bool shown = mnuViewExtrasShowHide->isChecked();
    // One bit per extra, item i giving bit i. With items 0 and 3 checked and visible the value is
    // 1 + 8 = 9.
    unsigned extras = 0;
    if (shown || force) {
        for (int i = 0; i < 5; ++i) {
            QAction* item = mnuViewExtrasItems[std::size_t(i)];
            // Once Show/hide is on the marks have done their work. A forced call leaves the marks
            // of the other items alone, so these too can still be brought back by a click.
            if (!force)
                item->setProperty("radio", false);
            if (item->isChecked() && item->isVisible())
                extras |= 1u << i;
        }
    } else {
        // The value stays 0 and hides everything, while each mark records which extras were
        // checked for mnuViewClick to use.
        for (QAction* item : mnuViewExtrasItems)
            item->setProperty("radio", item->isChecked());
    }
    // An unchanged value causes no repaint.
    if (document_ && document_->ViewExtras != extras) {
        document_->SetViewExtras(extras);
        if (Image)
            Image->viewport()->update();
    }
}

// The mask picks the groups of items to refresh. The document is read into a snapshot,
// ComputeCommandStates turns that into flags, and the rest only copies flags to the widgets. Does
// nothing without a document or once the window is being destroyed.
void TfrmMain::UpdateCommandStates(int mask)
{
    if (!document_ || destroyed_)
        return;
    try {
        CommandSnapshot snapshot = TakeCommandSnapshot(*document_, Navigation->ButtonState());
        // An extra that is checked but hidden counts as off, the same rule as in ApplyViewExtras.
        for (int i = 0; i < 5; ++i)
            snapshot.ExtrasChecked[std::size_t(i)] = mnuViewExtrasItems[std::size_t(i)]->isChecked()
                && mnuViewExtrasItems[std::size_t(i)]->isVisible();
        snapshot.MagnifierShown = mnuWindowMagnifier->isChecked();
        if (mask & CommandGroup::Edit) {
            // The navigation bar first: its button state feeds the Edit items.
            Navigation->PageChanged();
            // Read again because the value taken with the snapshot dates from before PageChanged.
            // It must be in place before the states are computed.
            snapshot.NavigationButtons = Navigation->ButtonState();
        }
        const CommandStates c = ComputeCommandStates(snapshot);
        if (mask & CommandGroup::File) {
            mnuFileSave->setEnabled(c.Save);
            mnuFileSaveAs->setEnabled(c.SaveAs);
            mnuFileBackup->setEnabled(c.Backup);
        }
        if (mask & CommandGroup::Edit) {
            mnuEditUndo->setEnabled(c.Undo);
            mnuEditRedo->setEnabled(c.Redo);
            const int kind = snapshot.UndoKind;
            // The item's own caption up to its ":" is the translated word.
            mnuEditUndo->setText(UndoCaption(mnuEditUndo->text(), kind, UndoNames));
            mnuEditRedo->setText(UndoCaption(mnuEditRedo->text(), kind, UndoNames));
            // Made from the menu texts, so these lines have to follow the new captions.
            setHint(tbUndo, CaptionToHint(mnuEditUndo->text()));
            setHint(tbRedo, CaptionToHint(mnuEditRedo->text()));
            tbUndo->setEnabled(c.Undo);
            tbRedo->setEnabled(c.Redo);
            mnuEditNavigateFirst->setEnabled(c.First);
            mnuEditNavigatePrev->setEnabled(c.Previous);
            mnuEditNavigateNext->setEnabled(c.Next);
            mnuEditNavigateLast->setEnabled(c.Last);
            mnuEditMoveLeft->setEnabled(c.MoveLeft);
            mnuEditMoveRight->setEnabled(c.MoveRight);
            mnuEditPagesInsert->setEnabled(c.PagesInsert);
            mnuEditPagesDelete->setEnabled(c.PagesDelete);
            mnuEditPages->setEnabled(c.Pages);
            mnuEditNavigate->setEnabled(c.Navigate);
            mnuEditMove->setEnabled(c.Move);
            mnuEditAutoFill->setEnabled(c.AutoFill);
        }
        if (mask & CommandGroup::Object) {
            mnuObjectImage->setEnabled(c.InsertObject);
            mnuObjectText->setEnabled(c.InsertObject);
            tbImage->setEnabled(c.InsertObject);
            tbText->setEnabled(c.InsertObject);
            // Cut, copy and delete share one flag and are available together.
            mnuObjectCut->setEnabled(c.Cut);
            mnuObjectCopy->setEnabled(c.Cut);
            mnuObjectDelete->setEnabled(c.Cut);
            mnuObjectPaste->setEnabled(c.Paste);
            mnuObjectEdit->setEnabled(c.Edit);
            mnuObjectContentCopy->setEnabled(c.ContentCopy);
            mnuObjectContentPaste->setEnabled(c.ContentPaste);
            mnuObjectLock->setEnabled(c.Lock);
            // Setting the check in code does not send triggered, so the lock is shown here without
            // LockObject being called again. The same goes for the aspect ratio below.
            mnuObjectLock->setChecked(c.LockChecked);
            mnuObjectAspectRatio->setEnabled(c.AspectRatio);
            mnuObjectAspectRatio->setChecked(c.AspectRatioChecked);
            mnuObjectArrange->setEnabled(c.Arrange);
            mnuObjectArrangeToFront->setEnabled(c.ToFront);
            mnuObjectArrangeToBack->setEnabled(c.ToBack);
            mnuObjectArrangeUp->setEnabled(c.Up);
            mnuObjectArrangeDown->setEnabled(c.Down);
        }
        if (mask & CommandGroup::Order) {
            mnuOrderOrder->setEnabled(c.Order);
            // The check is available exactly when ordering is.
            mnuOrderCheck->setEnabled(c.Order);
        }
        if (mask & CommandGroup::View) {
            mnuViewExtrasShowHide->setEnabled(c.Extras);
            mnuViewExtras->setEnabled(c.Extras);
            for (QAction* extra : mnuViewExtrasItems)
                extra->setEnabled(c.Extras);
            mnuViewExtrasAll->setEnabled(c.ExtrasAll);
            mnuViewExtrasNone->setEnabled(c.ExtrasNone);
            mnuViewGridAlign->setEnabled(c.GridAlign);
            mnuViewPreview->setEnabled(c.Preview);
        }
        if (mask & CommandGroup::Window)
            mnuWindowMagnifier->setChecked(c.MagnifierChecked);
        // Outside the groups, so it follows the open book whatever the mask says.
        Navigation->SetPagesEnabled(snapshot.Open);
    } catch (const std::exception& error) {
        // A half-built window must not fail here, but the fault is worth knowing.
        DebugLog(QStringLiteral("UpdateCommandStates(%1): ").arg(mask)
            + QString::fromUtf8(error.what()));
    } catch (...) {
        DebugLog(QStringLiteral("UpdateCommandStates(%1): unknown error").arg(mask));
    }
}

} // namespace albumen
