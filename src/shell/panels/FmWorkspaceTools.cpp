#include "shell/panels/FmWorkspaceTools.h"

#include "controls/ComponentTag.h"
#include "controls/ImageList.h"
#include "controls/ImageListLoading.h"
#include "document/workspace/FBEdit.h"
#include "foundation/ui/Language.h"
#include "shell/main/MainWindow.h"

#include <QLabel>
#include <QToolBar>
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
    Toolbar = new QToolBar(this);
    Toolbar->setObjectName(QStringLiteral("Toolbar"));
    Toolbar->setIconSize(QSize(16, 16));
    Toolbar->setFixedHeight(19 + 4);
    column->addWidget(Toolbar, 0, Qt::AlignBottom);
    auto button = [this](const char* name, int tag, int image, bool grouped) {
        auto* b = new QToolButton(Toolbar);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        b->setCheckable(grouped);
        SetComponentTag(b, tag);
        QIcon icon;
        icon.addPixmap(QPixmap::fromImage(images_->Image(image)), QIcon::Normal);
        icon.addPixmap(QPixmap::fromImage(disabledImages_->Image(image)), QIcon::Disabled);
        b->setIcon(icon);
        connect(b, &QToolButton::clicked, this, [this, b] { ButtonClick(b); });
        Toolbar->addWidget(b);
        return b;
    };
    tbSelect = button("tbSelect", 0, 0, true);
    tbFreeZoom = button("tbFreeZoom", 0, 1, true);
    Toolbar->addSeparator();
    tbZoomFit = button("tbZoomFit", 4, 2, false);
    tbZoomLeft = button("tbZoomLeft", 5, 7, false);
    tbZoomRight = button("tbZoomRight", 6, 4, false);
    auto* align = new QLabel(Toolbar);
    align->setObjectName(QStringLiteral("Align"));
    align->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    Toolbar->addWidget(align);
    tbOptions = button("tbOptions", 0, 8, false);
    language_ = new TLanguageSource(this);
    language_->SetSectionName(QStringLiteral("fmWorkspaceTools"));
    language_->SetReadLanguageFromIni(true);
    language_->Loaded();
}

TfmWorkspaceTools::~TfmWorkspaceTools() = default;

void TfmWorkspaceTools::Initialize()
{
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
    UpdateButtons();
}

} // namespace albumen
