#include "document/pages/FBSinglePage.h"

#include "document/objects/FBObjectIni.h"
#include "document/pages/FBDoublePage.h"
#include "document/workspace/FBEdit.h"

namespace albumen {

TFBSinglePage::TFBSinglePage(TFBEdit* editor, std::uint8_t side, TFBDoublePage* doublePage)
    : Side(side),
      Editor(editor),
      DoublePage(doublePage)
{
}

TFBSinglePage::~TFBSinglePage()
{
    Clear(FreeList);
}

TFBObjectIni* TFBSinglePage::Append(std::unique_ptr<TFBObjectIni> keyStore)
{
    if (!keyStore)
        return nullptr;
    keyStore->Page = this;
    Objects.push_back(std::move(keyStore));
    return Objects.back().get();
}

std::unique_ptr<TFBObjectIni> TFBSinglePage::Take(TFBObjectIni* keyStore)
{
    const int index = IndexOf(keyStore);
    if (index < 0)
        return nullptr;
    std::unique_ptr<TFBObjectIni> taken = std::move(Objects[std::size_t(index)]);
    Objects.erase(Objects.begin() + index);
    return taken;
}

int TFBSinglePage::IndexOf(const TFBObjectIni* keyStore) const
{
    for (std::size_t i = 0; i < Objects.size(); ++i)
        if (Objects[i].get() == keyStore)
            return int(i);
    return -1;
}

void TFBSinglePage::Clear(int flags)
{
    // from the front, as the objects were made
    while (!Objects.empty()) {
        std::unique_ptr<TFBObjectIni> keyStore = std::move(Objects.front());
        Objects.erase(Objects.begin());
        if (flags & DeleteObjectFiles)
            keyStore->DeleteFiles();
    }
}

TFBObjectIni* TFBSinglePage::FindObjectById(const QString& id) const
{
    for (const auto& keyStore : Objects)
        if (keyStore->Id.compare(id, Qt::CaseInsensitive) == 0)
            return keyStore.get();
    return nullptr;
}

int TFBSinglePage::CountObjectsOfKind(int kind) const
{
    int count = 0;
    for (const auto& keyStore : Objects)
        count += keyStore->Kind == kind ? 1 : 0;
    return count;
}

double TFBSinglePage::GetOffsetX() const
{
    if (!DoublePage || !Editor)
        return 0;
    const TFBDoublePage& d = *DoublePage;
    const double inner = double(Width) - 2.0 * double(Editor->BookFormat.Entry(d.Kind).BleedX);
    if (!Editor->RightToLeft())
        return (IsRight() && Spans != 1) ? inner : 0.0;
    if (d.SinglePage != 0)
        return 0;
    switch (d.Kind) {
    case dpMiddle:
        return IsRight() ? inner : 0.0;
    case dpLast:
        return inner;
    default:
        return 0;
    }
}

} // namespace albumen
