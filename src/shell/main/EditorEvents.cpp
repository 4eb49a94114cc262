// How the main window answers the document's events, keeps the status bar and the window
// caption current, and shows, clicks and re-translates the tip bars.

#include "controls/ImageList.h"
#include "controls/ZTMessageBar.h"
#include "controls/ZTMessageBarContainer.h"
#include "document/objects/FBLayoutObject.h"
#include "document/objects/FBObjectIni.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/ui/AppServices.h"
#include "foundation/ui/Progress.h"
#include "platform/imageview/ImageViewWidget.h"
#include "shell/main/MainWindow.h"
#include "shell/main/Plugins.h"
#include "shell/main/StatusPanel.h"
#include "shell/main/Tips.h"
#include "shell/panels/FmImageView.h"
#include "shell/panels/FmLibrary.h"
#include "shell/panels/FmNavigation.h"
#include "shell/panels/FmTools.h"
#include "shell/panels/FmWorkspaceTools.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>

namespace albumen {

namespace {

// Every warning but the empty and the empty-spine warnings.
constexpr std::uint16_t kShownWarnings = 0x7CF;

} // namespace

void TfrmMain::EditorChange(std::uint8_t what, int mask)
{
    if (!document_)
        return;
    if (what & ChangeFlag::Commands)
        UpdateCommandStates(mask);
    if (what & ChangeFlag::Status)
        UpdateStatus(mask);
    if (what & ChangeFlag::Selection)
        SelectionChanged();
    if (what & ChangeFlag::PhotoList)
        Images->RefreshItems(0);
    if (what & ChangeFlag::TemplateLibrary)
        Lib->UpdateTabs();
    if (what & ChangeFlag::ToolButtons)
        WorkspaceTools->UpdateButtons();
}

void TfrmMain::EditorObjectDblClick(TFBLayoutObject* object, int mode)
{
    ObjectDblClick(object, mode);
}

void TfrmMain::ObjectDblClick(TFBLayoutObject* object, int mode)
{
    if (!document_ || document_->NoBook || !object)
        return;
    Tools->EditSelectedObject(mode);
    Image->setFocus();
    // The editor's window took the button's release: the view would go on treating the
    // left button as held and drag the object with the next move. Posted, so it comes after
    // the press that led here has been handled to its end.
    QWidget* view = Image->viewport();
    const QPointF at = view->mapFromGlobal(QPointF(QCursor::pos()));
    QCoreApplication::postEvent(view,
        new QMouseEvent(QEvent::MouseButtonRelease, at, view->mapToGlobal(at), Qt::LeftButton,
            Qt::NoButton, QApplication::keyboardModifiers()));
}

void TfrmMain::InstallDocumentEvents()
{
    document_->OnObjectDblClick
        = [this](TFBEdit*, TFBLayoutObject* object) { EditorObjectDblClick(object, 0); };
    // Another double page can change every command, the status bar, the selection panels and
    // which template groups apply (covers only on the cover).
    document_->OnNavigate = [this](TFBEdit*) { EditorReset(); };
    TAppServices services;
    services.ShowTipBar = [this](const QString& name, int icon) { ShowTipBar(name, icon); };
    services.HasMainWindow = [this] { return document_ != nullptr && !destroyed_; };
    InstallAppServices(std::move(services));
    servicesInstalled_ = true;
}

void TfrmMain::RemoveDocumentEvents()
{
    if (document_) {
        document_->OnObjectDblClick = nullptr;
        document_->OnNavigate = nullptr;
    }
    if (servicesInstalled_)
        InstallAppServices(TAppServices());
    servicesInstalled_ = false;
}

void TfrmMain::EditorReset()
{
    UpdateCommandStates(63);
    UpdateStatus(25);
    SelectionChanged();
    Lib->UpdateTabs();
}

void TfrmMain::MagnifierClose()
{
    UpdateCommandStates(32);
}

void TfrmMain::EditorProgress(int position)
{
    if (TProgressWindow* window = ProgressWindow(); window && document_) {
        int target = -1;
        if (document_->Busy == 1 || document_->Busy == 2)
            target = position * 90 / 100; // the caller's own step fills the last tenth
        else if (document_->Busy == 3 || document_->Busy == 4)
            target = position;
        if (target > window->Position())
            window->SetProgress(target, 0);
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmMain::SelectionChanged()
{
    if (!document_ || destroyed_)
        return;
    try {
        Tools->UpdateFromSelection();
        Navigation->PageChanged();
        const int pages = document_->NoBook ? 0 : document_->GetPageCount();
        const QList<QAction*> items = mnuEditPages->actions();
        if (pages > 0 && items.size() > kPageCountItemsOffset) {
            const int index = document_->IndexOfPageCount(pages) + kPageCountItemsOffset;
            if (index >= kPageCountItemsOffset && index < items.size())
                items[index]->setChecked(true);
        }
    } catch (...) {
    }
}

void TfrmMain::ClearStatusPanels(int extra)
{
    const int last = extra ? 4 : 3;
    for (int i = 0; i <= last; ++i)
        StatusPanels[i]->SetText(QString());
    StatusPanels[3]->SetOwnerDrawn(false);
}

void TfrmMain::UpdateStatus(int mask)
{
    if (destroyed_)
        return;
    if (!document_ || document_->NoBook) {
        ClearStatusPanels(1);
        Navigation->SetPageLabel(QString());
        setWindowTitle(FormatTitle(QStringLiteral("%s")));
    } else {
        if (mask & 1) {
            if (TFBLayoutObject* selected = document_->Selected) {
                const QStringList parts = selected->GetStatusText().split(u';');
                for (int i = 0; i < 3; ++i)
                    StatusPanels[i]->SetText(parts.value(i));
                StatusPanels[3]->SetOwnerDrawn(selected->KeyStore()
                    && (selected->KeyStore()->Warnings.Bits & kShownWarnings) != 0);
            } else {
                ClearStatusPanels(0);
            }
        }
        if ((mask & 8) && (mask & 16)) {
            const QString name = document_->FileName.isEmpty()
                ? Text(QStringLiteral("TxtUnknown"))
                : QFileInfo(document_->FileName).completeBaseName();
            setWindowTitle(FormatTitle(QStringLiteral("%s")) + QStringLiteral(" - ") + name);
            StatusPanels[4]->SetText(document_->FormatDetails.isEmpty() ? document_->GetFormatText()
                                                                        : document_->FormatDetails);
        }
    }
    CallPlugins(2);
}

namespace {

// The tip bars' icons 19 (bleed), 20 (warnings) and 21 (spine) are cells 4 to 6 of the
// status pictures; the tip window's header is the icon less 17.
constexpr int kFirstTipIcon = 19;
constexpr int kFirstTipCell = 4;

} // namespace

int TfrmMain::OwnWordsProduct() const
{
    // A calendar or a card is no book: the products past the book have words of their own
    // ("...1" after a key or a tip's name) where the edition gives them.
    const int product = document_ && !document_->NoBook ? document_->ProductCode : 0;
    return product > 0 && product != 0xFFFF ? product : 0;
}

QString TfrmMain::TipBarText(const QString& name) const
{
    const QString key = QStringLiteral("TxtMsgBar") + name;
    if (const int product = OwnWordsProduct(); product > 0 && LNGSource)
        return LNGSource->GetTextDef(key + QString::number(product), key);
    return Text(key);
}

QString TfrmMain::TipName(const QString& id) const
{
    if (const int product = OwnWordsProduct(); product > 0) {
        const QString own = id + QString::number(product);
        if (!ReadTipHtml(own).isEmpty())
            return own;
    }
    return id;
}

void TfrmMain::ShowTipBar(const QString& name, int imageIndex)
{
    MessageBar->AddMessage(TipBarText(name), QStringLiteral("messages"), name,
        QStringLiteral("tip_") + name, 29, imageIndex - kFirstTipIcon + kFirstTipCell);
    Image->viewport()->update();
}

void TfrmMain::MessageBarClick(TZTMessageBar* bar)
{
    if (!bar)
        return;
    bool box = false;
    if (!ShowTips(bar->ImageIndex() - kFirstTipCell + kFirstTipIcon - 17, TipName(bar->Id()), box))
        return;
    WriteUserIniValue(bar->Section(), bar->Key(), box ? QStringLiteral("0") : QStringLiteral("1"));
    if (box)
        bar->Close();
}

void TfrmMain::UpdateTipBarTexts()
{
    for (int i = 0; i < MessageBar->GetBarCount(); ++i)
        if (TZTMessageBar* bar = MessageBar->Bar(i)) {
            const QString name = bar->Id().split(u'_').value(1);
            bar->SetCaption(TipBarText(name));
        }
    Image->viewport()->update();
}

} // namespace albumen
