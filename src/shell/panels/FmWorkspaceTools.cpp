#include "shell/panels/FmWorkspaceTools.h"

namespace albumen {

TfmWorkspaceTools::TfmWorkspaceTools(QWidget* parent) : QFrame(parent)
{
}

void TfmWorkspaceTools::Initialize()
{
}
void TfmWorkspaceTools::ProjectLoaded()
{
}
void TfmWorkspaceTools::UpdateButtons()
{
}

} // namespace albumen
