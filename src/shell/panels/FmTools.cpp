#include "shell/panels/FmTools.h"

namespace albumen {

TfmTools::TfmTools(QWidget* parent) : QFrame(parent)
{
}

void TfmTools::Initialize()
{
}
void TfmTools::ProjectLoaded()
{
}
void TfmTools::LanguageChanged()
{
}
void TfmTools::SaveSettings()
{
}
void TfmTools::UpdateFromSelection()
{
}
bool TfmTools::HandleKey(int)
{
    return false;
}
void TfmTools::EditSelectedObject(int)
{
}

} // namespace albumen
