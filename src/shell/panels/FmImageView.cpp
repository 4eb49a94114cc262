#include "shell/panels/FmImageView.h"

namespace albumen {

TfmImageView::TfmImageView(QWidget* parent) : QFrame(parent)
{
}

void TfmImageView::Initialize(const QString&, bool)
{
}
void TfmImageView::ProjectLoaded()
{
}
void TfmImageView::LanguageChanged()
{
}
void TfmImageView::SaveSettings()
{
}
void TfmImageView::RefreshItems(int)
{
}
QString TfmImageView::GetSelectedFile() const
{
    return {};
}

} // namespace albumen
