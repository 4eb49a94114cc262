/*
 * Keeps one page's objects: it owns their key stores, finds them, reads and writes them as ini
 * sections, and works out where the page lies and which options apply to it. LoadObjects and
 * AddObjectsFromFile both add through Append, which ties the store to the page and reports its id
 * to the editor. Lookups walk the list in creation order, so the first match wins. ReadPageOptions
 * has to run before ApplyTemplateOptions, which builds on the style's options. Undo saves and
 * restores under the same storage page number, so the page must stand in the same place both
 * times.
 */
#include "document/pages/FBSinglePage.h"

#include "document/objects/FBLayoutObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/pages/FBDoublePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/text/Numbers.h"
#include "foundation/text/StringFields.h"
#include "platform/imageview/ImageView.h"
#include "platform/ini/IniFile.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <algorithm>

namespace albumen {

// Both pointers are borrowed and never freed here; the geometry and option methods allow for null.
TFBSinglePage::TFBSinglePage(TFBEdit* editor, std::uint8_t side, TFBDoublePage* doublePage)
    : Side(side),
      Editor(editor),
      DoublePage(doublePage)
{
}

TFBSinglePage::~TFBSinglePage()
{
    // Frees the stores without asking for their files to be deleted.
    Clear(FreeList);
}

TFBObjectIni* TFBSinglePage::Append(std::unique_ptr<TFBObjectIni> keyStore)
{
    // Refusing null keeps empty entries out of the list; the loops below dereference each entry
    // unchecked.
    if (!keyStore)
        return nullptr;
    keyStore->Page = this;
    // made for no book (a template's object) and only now put into one
    if (Editor)
        Editor->NoteObjectId(keyStore->Id);
    Objects.push_back(std::move(keyStore));
    // Points to the store itself, not to the vector's slot, so it stays valid while the list
    // grows.
    return Objects.back().get();
}

std::unique_ptr<TFBObjectIni> TFBSinglePage::Take(TFBObjectIni* keyStore)
{
    const int index = IndexOf(keyStore);
    if (index < 0)
        return nullptr;
    // Ownership leaves before the slot is erased, otherwise erase would free the store. Its Page
    // still names this page until another Append sets it.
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
        // Out of the list before it is freed, so nothing that runs meanwhile can find it here.
        std::unique_ptr<TFBObjectIni> keyStore = std::move(Objects.front());
        Objects.erase(Objects.begin());
        // Only this bit is tested; the stores are freed whatever the flags are.
        if (flags & DeleteObjectFiles)
            keyStore->DeleteFiles();
    }
}

TFBLayoutObject* TFBSinglePage::GetBackground() const
{
    // The background is simply the oldest object, whatever its kind or `index`.
    return Objects.empty() ? nullptr : Objects.front()->Layer;
}

TFBObjectIni* TFBSinglePage::FindFilledObject(int kind, int count) const
{
    // Looks at the first `count` objects only; a larger count is capped, and zero or less finds
    // nothing.
    for (int i = 0; i < std::min(count, int(Objects.size())); ++i) {
        TFBObjectIni* k = Objects[std::size_t(i)].get();
        if (k->Kind == kind && !k->GetValue("data").isEmpty())
            return k;
    }
    return nullptr;
}

TFBObjectIni* TFBSinglePage::FindObjectById(const QString& id) const
{
    for (const auto& keyStore : Objects)
        if (keyStore->Id.compare(id, Qt::CaseInsensitive) == 0)
            return keyStore.get();
    return nullptr;
}

TFBObjectIni* TFBSinglePage::FindObjectAt(double x, double y) const
{
    for (const auto& keyStore : Objects) {
        const QString position = QString::fromLatin1(keyStore->GetValue("position"));
        // A missing or unreadable coordinate becomes NaN, which equals nothing, so such an object
        // does not pass for one at 0;0. The comparison has no tolerance.
        if (TextToFloatDef(GetToken(1, position, u';'), qQNaN()) == x
            && TextToFloatDef(GetToken(2, position, u';'), qQNaN()) == y)
            return keyStore.get();
    }
    return nullptr;
}

bool TFBSinglePage::ListObjectIds(int kind, QString& list) const
{
    // Adds to what the caller's list already holds, as "a;b;". The result tells whether the list
    // has text at the end, so it means "found here" only for a list passed in empty.
    for (const auto& keyStore : Objects)
        if (keyStore->Kind == kind)
            list += keyStore->Id + u';';
    return !list.isEmpty();
}

int TFBSinglePage::CountObjectsOfKind(int kind) const
{
    int count = 0;
    for (const auto& keyStore : Objects)
        count += keyStore->Kind == kind ? 1 : 0;
    return count;
}

void TFBSinglePage::RemoveObject(TFBObjectIni* keyStore)
{
    Take(keyStore); // the returned owner frees it here
}

void TFBSinglePage::RemoveLayoutObject(TFBLayoutObject* layer)
{
    // A layer whose store belongs to another page is left alone, because Take does not find it.
    if (layer)
        RemoveObject(layer->KeyStore());
}

void TFBSinglePage::CreateLayers(ImageView& image, std::uint8_t mode)
{
    for (const auto& keyStore : Objects)
        keyStore->CreateLayer(image, mode);
}

TFBLayoutObject* TFBSinglePage::AddObjectsFromFile(const QString& fileName)
{
    ini::IniFile file;
    // Null also comes back when objects were added but no layer was made for them, for instance
    // without a view.
    if (file.load(fileName) != ini::IniLoadResult::Loaded)
        return nullptr;
    TFBLayoutObject* last = nullptr;
    ImageView* view = Editor ? Editor->View() : nullptr;
    // The top of the stack is found once: each object added goes on it and becomes it.
    int top = -1;
    // Other kinds of layer are passed over. With layout objects at 0, 1 and 3 the first new object
    // gets index 4; with none it gets 0.
    if (view)
        for (int i = 0; i < view->Layers().Count(); ++i)
            if (dynamic_cast<TFBLayoutObject*>(view->Layers().Items(i)))
                top = i;
    for (const QString& section : file.sectionNames()) {
        if (section.compare(QStringLiteral("common"), Qt::CaseInsensitive) == 0)
            continue;
        TFBObjectIni* keyStore
            = Append(TFBObjectIni::CreateFromSection(Editor, section, file, top + 1, this));
        // what the object file lacks, the book never had
        if (Editor)
            Editor->AcceptMissingContentFiles(*keyStore);
        if (view)
            if (TFBLayoutObject* layer = keyStore->CreateLayer(*view, dmWorkspace)) {
                last = layer;
                // Never lowers the top, so a layer that lands further down does not pull the next
                // object under existing ones.
                top = std::max(top, layer->Index());
            }
    }
    return last;
}

double TFBSinglePage::GetOffsetX() const
{
    if (!DoublePage || !Editor)
        return 0;
    const TFBDoublePage& d = *DoublePage;
    // Neighbouring pages overlap by two bleeds: a width of 216 with a bleed of 3 puts the right
    // page at 210.
    const double inner = double(Width) - 2.0 * double(Editor->BookFormat.Entry(d.Kind).BleedX);
    if (!Editor->RightToLeft())
        return (IsRight() && Spans != 1) ? inner : 0.0;
    if (d.SinglePage != 0)
        return 0;
    // Right to left, the last double page's page is shifted whatever its Side, and the first one's
    // is not; GetScreenRect places them the same way.
    switch (d.Kind) {
    case dpMiddle:
        return IsRight() ? inner : 0.0;
    case dpLast:
        return inner;
    default:
        return 0;
    }
}

void TFBSinglePage::GetScreenRect(const TFBLayoutObject* layer, QRect& rect) const
{
    const TFBLayoutObject* source = layer ? layer : GetBackground();
    const ImageView* view = source && source->Collection() ? source->Collection()->View()
                                                           : (Editor ? Editor->View() : nullptr);
    // `rect` is left untouched here, and also below for a single or spanning page that is not the
    // one shown, so the caller must give it a value first.
    if (!view || !DoublePage)
        return;
    const QRect whole = view->BitmapRectRounded();
    const TFBDoublePage& d = *DoublePage;
    if (d.SinglePage != 0 || Spans != 0) {
        if (d.SinglePage == 1 || Spans == 1)
            rect = whole;
        return;
    }
    // An odd width gives its spare pixel to the right half: from x 10 and width 101 the middle is
    // 60, so the halves are 10 to 59 and 60 to 110, with no gap or overlap.
    const int middle = (whole.left() + whole.x() + whole.width()) / 2;
    const QRect leftHalf(QPoint(whole.left(), whole.top()), QPoint(middle - 1, whole.bottom()));
    const QRect rightHalf(QPoint(middle, whole.top()), whole.bottomRight());
    const bool rtl = Editor && Editor->RightToLeft();
    // Only middle pages go by Side. First and last take the half given by the reading direction:
    // first is right and last is left when reading left to right, and the reverse otherwise.
    switch (d.Kind) {
    case dpCover:
        rect = whole;
        break;
    case dpFirst:
        rect = rtl ? leftHalf : rightHalf;
        break;
    case dpMiddle:
        rect = IsRight() ? rightHalf : leftHalf;
        break;
    default:
        rect = rtl ? rightHalf : leftHalf;
        break;
    }
}

int TFBSinglePage::GetWidthPixels() const
{
    // Millimetres to units of 1/72 inch: 210 gives 595.28, so 595.
    return RoundHalfEvenToInt(Width / 25.4 * 72);
}

int TFBSinglePage::GetHeightPixels() const
{
    return RoundHalfEvenToInt(Height / 25.4 * 72);
}

int TFBSinglePage::GetPageNumber() const
{
    return DoublePage ? DoublePage->GetPageNumber(IsRight()) : 0;
}

int TFBSinglePage::GetStoragePageNumber() const
{
    const int i = DoublePage ? DoublePage->GetIndex() : -1;
    // Stands for "no number"; it is far enough from the integer limit for callers to add 2.
    if (i < 0 || !Editor)
        return -2147483647;
    const int r = IsRight() ? 1 : 0;
    if (DoublePage->SinglePage != 0)
        return 2 * i - 2 + r;
    // Both sides share number 1 here. This test comes before the one for the last double page and
    // so wins when both hold.
    if (i == 1)
        return 1;
    if (i == Editor->DoublePageCount() - 1)
        return Editor->GetPageCount() + r;
    // Double page 3 gives 4 for the left side and 5 for the right.
    return 2 * i - 2 + r;
}

QString TFBSinglePage::GetLayoutSignature() const
{
    QByteArray positions;
    // The positions are joined in creation order, so the same layout created in another order
    // normally gets another signature.
    for (const auto& keyStore : Objects)
        if (keyStore->KindCode() != QLatin1String("spi"))
            positions += keyStore->GetValue("position");
    // No positions give an empty signature rather than the hash of nothing.
    if (positions.isEmpty())
        return {};
    return QString::fromLatin1(
        QCryptographicHash::hash(positions, QCryptographicHash::Md5).toHex());
}

bool TFBSinglePage::HasWarnings(std::uint16_t ignoreMask) const
{
    for (const auto& keyStore : Objects)
        if (keyStore->Warnings.AnyOutside(ignoreMask))
            return true;
    return false;
}

void TFBSinglePage::ReadPageOptions()
{
    using namespace PageOption;
    // The order is shared by the fields of a "pageoptions" value and by optionKeys below; all
    // three must change together.
    static const TFBPageOptions byField[] = {poNoCustomImage, poNoBackgroundEdit, poNoCreativeMode,
        poNoTemplateSaving, poSinglePageLayout};
    StyleOptions = 0;
    if (!Editor)
        return;
    auto applyFields = [&](const QString& value) {
        const QStringList fields = value.split(u';');
        // Fields count by place and only set bits: "1;0;1" adds poNoCustomImage and
        // poNoCreativeMode, and a 0 cannot undo what an earlier value set.
        for (int i = 0; i < 5 && i < fields.size(); ++i)
            if (fields[i].trimmed() == QLatin1String("1"))
                StyleOptions |= byField[i];
    };
    applyFields(Editor->StyleValue(QStringLiteral("pageoptions"), QStringLiteral("global")));
    static const char* const optionKeys[] = {"nocustomimage", "nobackgroundedit", "nocreativemode",
        "notemplatesaving", "singlepagelayout"};
    // Any text switches the option on here, even "0".
    for (int i = 0; i < 5; ++i)
        if (!Editor->StyleValue(QStringLiteral("options"), QString::fromLatin1(optionKeys[i]))
                 .isEmpty())
            StyleOptions |= byField[i];
    const int kind = DoublePage ? int(DoublePage->Kind) : int(dpMiddle);
    QString key;
    switch (kind) {
    case dpCover:
        key = QStringLiteral("cover");
        break;
    case dpFirst:
        key = QStringLiteral("first");
        break;
    case dpLast:
        key = QStringLiteral("last");
        break;
    default:
        // middle pages: "middle", or the number the older styles used
        key = Editor->StyleFile
                && Editor->StyleFile->hasKey(
                    QStringLiteral("pageoptions"), QStringLiteral("middle"))
            ? QStringLiteral("middle")
            : QString::number(Editor->Index());
        break;
    }
    applyFields(Editor->StyleValue(QStringLiteral("pageoptions"), key));
    Options = StyleOptions;
}

void TFBSinglePage::ApplyTemplateOptions(const QString& templateFile)
{
    using namespace PageOption;
    // Starts again from the style, so that the options of a previous template do not linger.
    Options = StyleOptions;
    if (templateFile.isEmpty())
        return;
    QString name = ExpandVirtualPath(templateFile);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot inside a folder name is no extension: "a.b/page" stays whole, while "a/page.x" becomes
    // "a/page".
    if (dot > std::max(name.lastIndexOf(u'\\'), name.lastIndexOf(u'/')))
        name.truncate(dot);
    const QString native = ExpandToNativePath(name + QStringLiteral(".data"));
    if (!QFileInfo::exists(native))
        return;
    ini::IniFile file;
    file.load(native);
    bool ok = false;
    // Read as 64 bits and then cut to 32, so the top bit survives whether the number was written
    // as 2147483648 or as -2147483648.
    const std::uint32_t bits = std::uint32_t(
        file.text(QStringLiteral("common"), QStringLiteral("options")).trimmed().toLongLong(&ok));
    if (!ok)
        return;
    if (bits & 1)
        Options |= poNoCustomImage;
    if (bits & 2)
        Options |= poNoBackgroundEdit;
    if (bits & 4)
        Options |= poNoCreativeMode;
    if (bits & 8)
        Options |= poNoTemplateSaving;
    // Bit 8 overrides bit 16: 16 forbids background mirroring, but 24 only forbids template
    // saving.
    if ((bits & 16) && !(bits & 8))
        Options |= poNoBackgroundMirroring;
    if (bits & 32)
        Options |= poNoPageSelection;
    if (bits & 0x40000000u)
        Options |= poSkipGuiLayer;
    if (bits & 0x80000000u)
        Options |= poFixedCover;
}

bool TFBSinglePage::UsesImage(const QString& fileName) const
{
    for (const auto& keyStore : Objects) {
        if (keyStore->KindCode() != QLatin1String("img"))
            continue;
        const QByteArray source = keyStore->GetValue("source");
        // Only the stored name is expanded, so `fileName` must already be in expanded form. Case
        // is ignored.
        if (!source.isEmpty()
            && ExpandVirtualPath(QString::fromUtf8(source)).compare(fileName, Qt::CaseInsensitive)
                == 0)
            return true;
    }
    return false;
}

void TFBSinglePage::LoadObjects(const ini::IniFile& file, const QString& prefix)
{
    // The 2 added to the storage number keeps keys from going negative: in a longer book double
    // page 0 has numbers -2 and -1, hence keys 0 and 1.
    Template = GetToken(
        1, file.text(QStringLiteral("pages"), QString::number(GetStoragePageNumber() + 2)), u';');
    // The semicolon keeps prefix "1" from also taking the sections of "10".
    const QString start = prefix + u';';
    for (const QString& section : file.sectionNames()) {
        if (!section.startsWith(start))
            continue;
        bool ok = false;
        const int index = file.text(section, QStringLiteral("index")).trimmed().toInt(&ok);
        // An object without a readable index gets 2.
        Append(TFBObjectIni::CreateFromSection(Editor, section, file, ok ? index : 2, this));
    }
}

void TFBSinglePage::SaveObjects(ini::IniFile& file, const QString& prefix)
{
    // Writes the objects only; Template is stored by SaveToUndo.
    for (const auto& keyStore : Objects)
        keyStore->SaveToFile(file, prefix, 0, 0);
}

void TFBSinglePage::SaveToUndo(ini::IniFile& file, const QString& folder, const QString& prefix)
{
    file.setText(QStringLiteral("pages"), QString::number(GetStoragePageNumber() + 2), Template);
    for (const auto& keyStore : Objects)
        keyStore->SaveWithFiles(file, folder, prefix, 0);
}

void TFBSinglePage::LoadFromUndo(
    const ini::IniFile& file, const QString& folder, const QString& prefix)
{
    // LoadObjects only adds, so without this the present objects would stay beside the restored
    // ones.
    Clear(DeleteObjectFiles);
    LoadObjects(file, prefix);
    // A second pass over the stores just made, now with the undo folder. The section name is
    // rebuilt from its parts, so prefix P, code "img" and id 7 read "P;img;7".
    for (const auto& keyStore : Objects)
        keyStore->LoadSection(
            prefix + u';' + keyStore->KindCode() + u';' + keyStore->Id, file, QString(), folder);
}

} // namespace albumen
