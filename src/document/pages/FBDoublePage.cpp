#include "document/pages/FBDoublePage.h"

#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"

namespace albumen {

TFBDoublePage::TFBDoublePage(TFBEdit* editor)
    : Editor(editor),
      LeftPage(std::make_unique<TFBSinglePage>(editor, TFBSinglePage::SideLeft, this)),
      RightPage(std::make_unique<TFBSinglePage>(editor, TFBSinglePage::SideRight, this))
{
}

TFBDoublePage::~TFBDoublePage() = default;

int TFBDoublePage::GetIndex() const
{
    return Editor ? Editor->IndexOfDoublePage(this) : -1;
}

TFBPageOptions TFBDoublePage::GetPageOptions() const
{
    return TFBPageOptions(LeftPage->Options | RightPage->Options);
}

int TFBDoublePage::CountObjectsOfKind(int kind) const
{
    return LeftPage->CountObjectsOfKind(kind) + RightPage->CountObjectsOfKind(kind);
}

} // namespace albumen
