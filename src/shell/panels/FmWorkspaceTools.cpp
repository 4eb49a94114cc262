/*
 * Builds a strip of tool buttons and keeps the two checkable ones in step with the current
 * document. The document's Tool is the only record of the active tool: a click goes through
 * ButtonClick, which may change it, and UpdateButtons then sets the checked states from it.
 */
#include "shell/panels/FmWorkspaceTools.h"

#include "controls/ComponentTag.h"
#include "controls/ImageList.h"
#include "controls/ImageListLoading.h"
#include "controls/ZTToolBar.h"
#include "controls/ZTToolButton.h"
#include "document/workspace/FBEdit.h"
#include "foundation/ui/Language.h"
#include "shell/main/MainWindow.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace albumen {

TfmWorkspaceTools::TfmWorkspaceTools(QWidget* parent) : QFrame(parent)
{
    images_ = CreateImageList(16, 16);
    disabledImages_ = CreateImageList(16, 16);
    LoadImageLists(images_.get(), disabledImages_.get(), QStringLiteral("ZT_IL_WORKSPACE"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    Toolbar = CreateToolBar(
        this, QStringLiteral("Toolbar"), QSize(23, 19), images_.get(), disabledImages_.get());
    Toolbar->SetEdgeBorders(ebBottom);
    column->addWidget(Toolbar, 0, Qt::AlignBottom);
    auto button = [this](const char* name, int tag, int image, bool grouped) {
        TZTToolButton* b = AddToolButton(Toolbar, QLatin1String(name), image);
        // Checkable does not mean exclusive here; UpdateButtons keeps the pair exclusive by
        // comparing both with one tool value.
        b->setCheckable(grouped);
        SetComponentTag(b, tag);
        // The button pointer is captured by value because it goes out of scope when the lambda
        // returns.
        connect(b, &QToolButton::clicked, this, [this, b] { ButtonClick(b); });
        return b;
    };
    tbSelect = button("tbSelect", 0, 0, true);
    tbFreeZoom = button("tbFreeZoom", 0, 1, true);
    AddToolDivider(Toolbar, QString());
    tbZoomFit = button("tbZoomFit", 4, 2, false);
    tbZoomLeft = button("tbZoomLeft", 5, 7, false);
    tbZoomRight = button("tbZoomRight", 6, 4, false);
    // the spacer of the form: the options stand at the right end
    TZTToolButton* options = button("tbOptions", 0, 8, false);
    options->SetAlignRight(true);
    tbOptions = options;
    language_ = new TLanguageSource(this);
    language_->SetSectionName(QStringLiteral("fmWorkspaceTools"));
    language_->SetReadLanguageFromIni(true);
    language_->Loaded();
}

TfmWorkspaceTools::~TfmWorkspaceTools() = default;

void TfmWorkspaceTools::Initialize()
{
    // ProjectLoaded refreshes the buttons but does not show the panel again, so that is left to
    // the caller.
    hide();
}

void TfmWorkspaceTools::ProjectLoaded()
{
    UpdateButtons();
}

void TfmWorkspaceTools::UpdateButtons()
{
    const TfrmMain* main = MainForm();
    const TFBEdit* doc = main ? main->Document() : nullptr;
    // Without a main window or document the tool is None, which leaves both buttons unchecked.
    const int tool = doc ? doc->Tool : WorkspaceTool::None;
    tbSelect->setChecked(tool == WorkspaceTool::Select);
    tbFreeZoom->setChecked(tool == WorkspaceTool::Zoom);
}

void TfmWorkspaceTools::ButtonClick(QObject* sender)
{
    TfrmMain* main = MainForm();
    TFBEdit* doc = main ? main->Document() : nullptr;
    // The zoom buttons and the options carry no action.
    if (doc && sender == tbSelect)
        doc->SetTool(WorkspaceTool::Select);
    else if (doc && sender == tbFreeZoom)
        doc->SetTool(WorkspaceTool::Zoom);
    // Needed even when no tool was set: Qt flips a checkable button before emitting clicked, so
    // clicking tbSelect while Select is active would otherwise leave it unchecked. setChecked does
    // not emit clicked, so this cannot loop.
    UpdateButtons();
}

} // namespace albumen
