#include "shell/panels/FmNavigation.h"

#include <QHBoxLayout>
#include <QLabel>

namespace albumen {

TfmNavigation::TfmNavigation(QWidget* parent) : QFrame(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("labPage"));
    row->addStretch(1);
    row->addWidget(label);
    row->addStretch(1);
    setFixedHeight(24);
}

void TfmNavigation::Initialize(bool)
{
}
void TfmNavigation::ProjectLoaded()
{
}
void TfmNavigation::LanguageChanged()
{
}
void TfmNavigation::SaveSettings()
{
}
void TfmNavigation::PageChanged()
{
}
void TfmNavigation::MoveDoublePage(int, int)
{
}
void TfmNavigation::SetListedPageCount(int)
{
}
void TfmNavigation::SetPageLabel(const QString& text)
{
    if (auto* label = findChild<QLabel*>(QStringLiteral("labPage")))
        label->setText(text);
}

} // namespace albumen
