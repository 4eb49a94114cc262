// Lookups of the workspace controller the content commands stand on: the topmost object,
// objects by kind, the photo-use list, thumbnails, and the style script's ObjectAdd.

#include "document/content/ContentInternal.h"
#include "document/content/FBScript.h"
#include "document/objects/FBLayoutObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/startup/Debug.h"
#include "foundation/text/StringFields.h"
#include "foundation/ui/ZTCommonUtilities.h"
#include "platform/imageview/ImageView.h"

#include <QCryptographicHash>

#include <algorithm>

namespace albumen {

namespace {

// The five fields "photo|x|y|w|h", taken from the right so that the photo's name may hold "|".
bool splitPlacedPhoto(const QString& data, QString& file, double values[4])
{
    QString rest = data;
    for (int i = 3; i >= 0; --i) {
        const qsizetype bar = rest.lastIndexOf(u'|');
        if (bar < 0)
            return false;
        bool ok = false;
        values[i] = rest.mid(bar + 1).trimmed().toDouble(&ok);
        if (!ok)
            return false;
        rest.truncate(bar);
    }
    file = rest;
    return !file.isEmpty();
}

} // namespace

// The photo at a place on the placing page, selected (the photo list's double-click and a
// drop on a free place).
TFBLayoutObject* AddPlacedPhoto(TFBEdit& edit, const QString& data)
{
    QString file;
    double v[4];
    if (!splitPlacedPhoto(data, file, v))
        return nullptr;
    return edit.ObjectAdd2(otImage, file, v[0], v[1], v[2], v[3], LayoutObjectState::losSelected);
}

TFBObjectIni* TFBEdit::GetTopObject() const
{
    const TFBDoublePage* d = GetCurrentDoublePage();
    if (!d)
        return nullptr;
    TFBObjectIni* top = nullptr;
    int highest = 0;
    for (int side = 0; side < 2; ++side)
        for (const auto& object : d->Page(side)->Objects) {
            const int index = object->GetInt("index", 0);
            if (!top || index > highest) {
                top = object.get();
                highest = index;
            }
        }
    return top;
}

bool TFBEdit::ListObjectsOfKind(int kind, QString& list) const
{
    bool found = false;
    for (const auto& d : DoublePages)
        for (int side = 0; side < 2; ++side)
            for (const auto& object : d->Page(side)->Objects)
                if (object->Kind == kind) {
                    list += object->Id + u';';
                    found = true;
                }
    return found;
}

void TFBEdit::BuildImageList()
{
    ImageUse.clear();
    try {
        for (const auto& d : DoublePages)
            for (int side = 0; side < 2; ++side)
                for (const auto& object : d->Page(side)->Objects) {
                    if (object->Kind != otBackground && object->Kind != otImage)
                        continue;
                    const QString source = object->GetValueUtf8("source");
                    if (source.isEmpty())
                        continue;
                    const QString expanded = ExpandVirtualPath(source);
                    QString file = GetToken(2, expanded, u'|');
                    if (file.isEmpty())
                        file = GetToken(1, expanded, u'|');
                    QByteArray utf8 = file.toUtf8();
                    for (char& ch : utf8)
                        if (ch >= 'A' && ch <= 'Z')
                            ch = char(ch - 'A' + 'a');
                    ImageUse << QString::fromLatin1(
                        QCryptographicHash::hash(utf8, QCryptographicHash::Md5).toHex());
                }
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("BuildImageList: ") + QString::fromLocal8Bit(e.what()));
    }
}

void TFBEdit::UpdateThumbnail()
{
    // auto-fill renders each page's thumbnail once, when the page is done
    if (Busy == 4)
        return;
    if (TFBDoublePage* d = GetCurrentDoublePage()) {
        d->GetThumbnail(true);
        // the strip repaints the thumb; selecting it would navigate
        if (PageStrip)
            PageStrip->ThumbChanged(CurrentIndex);
    }
}

void TFBEdit::ScriptObjectAdd(int kind, const QString& fileName, double x, double y, double width,
    double height, double rotation, std::uint16_t scriptStates)
{
    if (kind < 0 || kind >= otNone)
        return;
    const TFBObjectIni* top = GetTopObject();
    const int index = (top ? top->GetInt("index", 0) : 0) + 1;
    TFBSinglePage* page = GetPageGeometry().Page;
    if (!page)
        return;
    auto keys = std::make_unique<TFBObjectIni>(this, QString(), std::uint8_t(kind), index, page);
    keys->SetValue("position", FormatPosition(x, y, width, height, rotation).toLatin1());
    // the object's layer is made for a moment only: on a view of our own when the editor
    // has none, so scripts also run headless
    ImageView own;
    ImageView& view = View() ? *View() : own;
    TFBLayoutObject* layer = keys->CreateLayer(view, dmWorkspace);
    if (!layer)
        return;
    struct FreeLayer {
        TFBObjectIni* keys;
        ~FreeLayer() { keys->FreeLayer(); }
    } freeLayer{keys.get()};
    // a script's size below the kind's smallest would give an object no handle can grab
    const QSizeF least = layer->GetMinSize();
    if (width < least.width() || height < least.height())
        layer->SetGeometry(
            x, y, std::max(width, least.width()), std::max(height, least.height()), rotation);
    layer->SetState(layer->State() | TFBScript::StatesFromScriptSet(scriptStates));
    try {
        layer->AssignFile(fileName);
    } catch (...) {
        keys->DeleteFiles();
        throw;
    }
    // a photo that could not be taken over leaves nothing behind: no object, no files
    if (kind == otImage && !fileName.isEmpty() && layer->IsEmpty()) {
        keys->DeleteFiles();
        return;
    }
    layer->SaveToIni();
    // the layer wrote its place in the view; the object belongs above the topmost one
    keys->SetValue("index", index);
    page->Append(std::move(keys));
}

} // namespace albumen
