#include "shell/panels/FmLibrary.h"

namespace albumen {

TfmLibrary::TfmLibrary(QWidget* parent) : QFrame(parent)
{
}

void TfmLibrary::Initialize()
{
}
void TfmLibrary::ProjectLoaded()
{
}
void TfmLibrary::LanguageChanged()
{
}
void TfmLibrary::UpdateTabs()
{
}

} // namespace albumen
