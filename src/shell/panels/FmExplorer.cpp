#include "shell/panels/FmExplorer.h"

namespace albumen {

TfmExplorer::TfmExplorer(QWidget* parent) : QFrame(parent)
{
}

void TfmExplorer::Initialize(TfmImageView*, bool)
{
}
void TfmExplorer::LanguageChanged()
{
}
void TfmExplorer::SaveSettings()
{
}

} // namespace albumen
