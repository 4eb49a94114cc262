// Templates on pages: a background, a cover or a layout applied to a single page, a two-page
// layout split at the fold, and the template description written from a double page.

#include "document/content/FBTemplates.h"
#include "document/PageUnits.h"

#include "document/objects/FBBackgroundObject.h"
#include "document/objects/FBLayoutObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/objects/FBObjectKinds.h"
#include "document/objects/ObjectHelpers.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/FileUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/startup/Debug.h"
#include "foundation/text/Numbers.h"
#include "foundation/text/StringFields.h"
#include "foundation/ui/ZTCommonUtilities.h"
#include "imaging/photo/ZTImageCache.h"
#include "imaging/photo/ZTImageTools.h"
#include "platform/bitmap/Bitmap32.h"
#include "platform/files/FolderNames.h"
#include "platform/imageview/ImageView.h"
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace albumen {

namespace {

// The section with the settings of the whole template. The objects have sections of their own,
// told apart by their ";" fields.
const QString kCommon = QStringLiteral("common");

// A failed step of a photo background: the attempt is undone and the result is false.
struct TemplateFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// TFBTemplateItem::Parse uses this to decide whether the text after a "|" is a kind or still
// belongs to the file name.
bool isKnownKind(const QString& kind)
{
    static const QStringList kinds = {QStringLiteral("lib"), QStringLiteral("customlib"),
        QStringLiteral("extralib"), QStringLiteral("customextralib"), QStringLiteral("image"),
        QStringLiteral("customimage")};
    return kinds.contains(kind, Qt::CaseInsensitive);
}

qsizetype lastSeparator(const QString& path)
{
    // Both separators count, because virtual paths such as "{home}\\" use the backslash on every
    // platform. The result is -1 when there is none, so fileNamePart then returns the whole text.
    return std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
}

QString fileNamePart(const QString& path)
{
    return path.mid(lastSeparator(path) + 1);
}

int pixels(double millimetres)
{
    return RoundHalfEvenToInt(millimetres * PixelsPerMM);
}

QString readCommon(const QString& descriptionFile, const QString& key)
{
    // A missing description reads as empty text, which the callers take as "not given" and replace
    // by their default.
    if (!QFileInfo::exists(descriptionFile))
        return {};
    ini::IniFile file;
    file.load(descriptionFile);
    return file.text(kCommon, key);
}

bool flagOf(const QString& value)
{
    // Text that is not a whole number converts to 0, so an absent flag and a word such as "yes"
    // both mean false.
    return value.trimmed().toInt() != 0;
}

// Copies a file over the target, which loses read-only and hidden attributes; false on
// any failure.
bool copyInto(const QString& source, const QString& target)
{
    if (source.isEmpty() || !QFileInfo(source).isFile())
        return false;
    // the older file stays until the whole copy is on disk under its name
    if (!CopyFileWhole(source, target, CopyDurability::Synced))
        return false;
    QFile::setPermissions(
        target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

// The background's state before an assignment: its lines and its files, which are moved
// aside and come back when the assignment fails. A background made for the assignment is
// removed again instead.
class BackgroundAttempt {
public:
    // Two cases. Without a background in front, one is made and inserted, and undoing means
    // removing it. With one, its lines and both template names are remembered and its files are
    // moved aside, so that the assignment can write new files under the same names.
    BackgroundAttempt(TFBSinglePage& page, int newIndex) : page_(page)
    {
        if (page.Objects.empty() || page.Objects.front()->Kind != otBackground) {
            // the background is always the page's first object, also on a page whose
            // background went missing
            auto keys = std::make_unique<TFBObjectIni>(
                page.Editor, QString(), otBackground, newIndex, &page);
            keys_ = keys.get();
            page.Objects.insert(page.Objects.begin(), std::move(keys));
            created_ = true;
            return;
        }
        keys_ = page.Objects.front().get();
        lines_ = keys_->Lines;
        template_ = page.Template;
        coverTemplate_ = page.Editor ? page.Editor->CoverTemplate : QString();
        // The layer has to let go of its files first: on Windows an open file usually cannot be
        // renamed.
        if (keys_->Layer)
            keys_->Layer->ReleaseFiles();
        const QString home = HomeFolder();
        // The folder lies inside the home folder, so moving a file is a plain rename on one
        // volume. It carries the object's id, and what an earlier attempt left in it is cleared
        // before use.
        aside_ = QDir(home).filePath(QStringLiteral(".aside-") + keys_->Id);
        QDir(aside_).removeRecursively();
        QDir().mkpath(aside_);
        // Only names whose rename worked are noted, so Fail brings back exactly what lies in the
        // aside folder.
        for (const QString& file : keys_->ObjectFiles())
            if (QFile::rename(file, QDir(aside_).filePath(QFileInfo(file).fileName())))
                moved_ << QFileInfo(file).fileName();
    }
    // Undoes the assignment when a return or an exception leaves the scope before Succeed.
    // AssignCover relies on this in its catch blocks, which only return false.
    ~BackgroundAttempt()
    {
        if (!done_)
            Fail();
    }
    TFBObjectIni* Keys() const { return keys_; }
    bool Created() const { return created_; }

    // After this the old files are gone for good, so it is called only once the new lines are
    // complete.
    void Succeed()
    {
        done_ = true;
        // A background made for the attempt has no aside folder. QDir with an empty path means the
        // current directory, which must not be deleted here.
        if (!aside_.isEmpty())
            QDir(aside_).removeRecursively();
    }
    // Also sets done_, so that the destructor does not undo a second time after an explicit call.
    void Fail()
    {
        done_ = true;
        // The page owns the object, so keys_ must not be used after RemoveObject. The files go
        // first, while the object can still name them.
        if (created_) {
            keys_->DeleteFiles();
            page_.RemoveObject(keys_);
            return;
        }
        // The attempt's files have to go before the old ones return, since QFile::rename does not
        // overwrite an existing file.
        for (const QString& file : keys_->ObjectFiles())
            RemoveFile(file);
        const QString home = HomeFolder();
        for (const QString& name : moved_)
            QFile::rename(QDir(aside_).filePath(name), QDir(home).filePath(name));
        QDir(aside_).removeRecursively();
        keys_->Lines = lines_;
        page_.Template = template_;
        if (page_.Editor)
            page_.Editor->CoverTemplate = coverTemplate_;
        // Runs last, when files and lines are both back, so that the layer shows the old
        // background again.
        if (keys_->Layer)
            keys_->Layer->LoadFromIni(QStringLiteral("clearcache"));
    }

private:
    TFBSinglePage& page_;
    TFBObjectIni* keys_ = nullptr;
    bool created_ = false;
    bool done_ = false;
    QList<QByteArray> lines_;
    QString template_;
    QString coverTemplate_;
    QString aside_;
    QStringList moved_;
};

// Cuts a picture to the target size (scaled to fill it, centred by the offsets) into the
// background's cache "{home}\<id>.cac" and copies it as "{home}\<id>.image".
QString cutPictureToCache(const QString& picture, const QString& id, QSize target, QSize full,
    bool onePageOfDouble, int workspaceWidth, int pageHeightPixels, QString& clip)
{
    // An unreadable picture has no size. It is refused here, before a file is written and before
    // the ratios below would divide by nothing.
    const QSize size = GetImageFileDimensions(picture);
    if (size.width() <= 0 || size.height() <= 0 || target.width() <= 0 || target.height() <= 0)
        throw TemplateFailure("the picture cannot be measured");
    // The clip is worked out from the target's proportions and goes back to the caller, which
    // stores it in the "clip" key.
    clip = FitRectToStr(size.width(), size.height(), target.width(), target.height());
    const QSize scaled = ScaleToFill(size.width(), size.height(), target.width(), target.height());
    // Half of the surplus is cut on either side. With a workspace 2000 wide, a picture scaled to
    // 2200 gets the offset (2200 - 2000) / 2 = 100; for one page of a double page, a picture
    // scaled to 1200 gets (1200 - 1000) / 2 = 100.
    const int xOffset = onePageOfDouble ? (scaled.width() - workspaceWidth / 2) / 2
                                        : (scaled.width() - workspaceWidth) / 2;
    const int yOffset = (scaled.height() - pageHeightPixels) / 2;
    const QString home = HomeFolder();
    // The whole picture is kept beside the cache, which holds only the cut version at screen size.
    if (!copyInto(picture, QDir(home).filePath(id + QStringLiteral(".image"))))
        throw TemplateFailure("the picture cannot be copied");
    TZTImageCache cache(3, QDir(home).filePath(id + QStringLiteral(".cac")), 70);
    std::exception_ptr why;
    if (!DrawImageFileToBitmap32(
            picture, cache.FullBitmap, full, QPoint(xOffset, yOffset), scaled, &why)) {
        // Only a failure that comes with a stored exception counts as a picture that cannot be
        // shown. Without one the throw makes the caller undo the whole assignment.
        if (!why)
            throw TemplateFailure("the picture cannot be drawn");
        // A picture that cannot be shown (damaged, refused) becomes the background all the
        // same, without a screen picture: the page says it cannot be shown and the pre-order
        // check lists it, where the page showed nothing and the order failed without a word.
        QFile::remove(cache.FileName);
        return QStringLiteral("{home}\\") + id;
    }
    if (!cache.Save())
        throw TemplateFailure("the cache cannot be written");
    // The path has no extension, so that readers can add the one they need; WriteTemplateObjects,
    // for one, adds ".image".
    return QStringLiteral("{home}\\") + id;
}

// An object without a layer needs nothing here, for example when its page is not on the view.
void reloadLayer(TFBObjectIni* keys)
{
    if (keys && keys->Layer)
        keys->Layer->LoadFromIni(QStringLiteral("clearcache"));
}

// A key store of a template section's kind with a fresh id and the section's lines.
std::unique_ptr<TFBObjectIni> keysFromSection(TFBSinglePage& page, const ini::IniFile& description,
    const QString& section, std::uint8_t kind, int index)
{
    // The lines the constructor may have set are dropped, so that the object starts with the
    // section's keys alone.
    auto keys = std::make_unique<TFBObjectIni>(page.Editor, QString(), kind, -1, &page);
    keys->Lines.clear();
    for (const QString& key : description.keyNames(section))
        keys->Lines.append(key.toLatin1() + '=' + description.value(section, key));
    // A number from the template could clash with one on the page. With index -1 the key stays
    // absent, which is how NumberLayoutObjects recognises an object that still needs a number.
    keys->DeleteKey("index");
    if (index >= 0)
        keys->SetValue("index", index);
    // what the template lacks, the book never had
    if (page.Editor)
        page.Editor->AcceptMissingContentFiles(*keys);
    return keys;
}

bool isBackground(const TFBObjectIni* keys)
{
    // Accepts null, which counts as no background.
    return keys && keys->Kind == otBackground;
}

// The view shows this page's objects (the page is on the current double page).
ImageView* viewOf(const TFBSinglePage& page)
{
    // Null means the page is not on screen. ViewUpdate and createMissingLayers both accept that
    // and then leave the view alone.
    TFBEdit* edit = page.Editor;
    if (!edit || !edit->View() || !page.DoublePage
        || edit->GetCurrentDoublePage() != page.DoublePage)
        return nullptr;
    return edit->View();
}

// Objects after the background without a layer get a fresh one on the view.
void createMissingLayers(TFBSinglePage& page)
{
    ImageView* view = viewOf(page);
    for (std::size_t i = 0; i < page.Objects.size(); ++i) {
        TFBObjectIni* keys = page.Objects[i].get();
        // Only a background in first place is passed over, because the background steps load its
        // layer themselves. Objects that still have a layer keep it and their cache.
        if ((i == 0 && isBackground(keys)) || keys->Layer)
            continue;
        // The old cache entry goes even when there is no view, so that a layer made later does not
        // start from it.
        keys->DeleteKey("cache");
        if (view)
            keys->CreateLayer(*view, dmWorkspace);
    }
}

// One update level of the view for a whole template operation, released also on failure.
class ViewUpdate {
public:
    // A null view is allowed and makes the whole guard do nothing. The guard is made before the
    // objects change, so the view is told of the change once, at the end of the operation.
    explicit ViewUpdate(ImageView* view) : view_(view)
    {
        if (view_)
            view_->BeginUpdate();
    }
    ~ViewUpdate()
    {
        if (view_) {
            view_->EndUpdate();
            view_->Changed();
        }
    }

private:
    ImageView* view_;
};

// The first of the page's earlier objects of the kind that holds content and was not taken
// yet: a template's section takes it over instead of making a new object.
TFBObjectIni* takeReusable(const std::vector<TFBObjectIni*>& before,
    std::set<TFBObjectIni*>& reused, std::uint8_t kind, bool skipBackground)
{
    // Sections are served in page order. With two filled images on the page and three image
    // sections in the template, the first two sections take the old images and the third gets a
    // new object. Objects with empty "data" are passed over and later removed with the other
    // leftovers.
    for (TFBObjectIni* candidate : before)
        if (!reused.count(candidate) && !(skipBackground && isBackground(candidate))
            && candidate->Kind == kind && !candidate->GetValue("data").isEmpty()) {
            // Noted at once, so that the next section of this kind gets another object and the
            // clean-up leaves this one alone.
            reused.insert(candidate);
            return candidate;
        }
    return nullptr;
}

// A reused object takes the section's place, loses its layer and moves to the end of the list.
void moveReused(TFBSinglePage& page, TFBObjectIni* keys, const QByteArray& position, bool dropIndex)
{
    // Take hands over ownership and Append gives it back, so the object itself stays alive and the
    // raw pointers in the callers' lists remain valid.
    std::unique_ptr<TFBObjectIni> taken = page.Take(keys);
    // A layout drops the number and has NumberLayoutObjects give a new one; a cover keeps the old
    // number.
    if (dropIndex)
        taken->DeleteKey("index");
    taken->SetValue("position", position);
    // The old layer still stands at the old place. createMissingLayers makes a new one after all
    // sections are done.
    taken->FreeLayer();
    page.Append(std::move(taken));
}

// The object sections of a description: those whose second ";" field is a known kind.
std::vector<std::pair<QString, std::uint8_t>> objectSections(const ini::IniFile& description)
{
    // Section names look like ";code;number", as WriteTemplateObjects writes them: the first field
    // is empty, the second is the kind and the third the number. "common" has no second field and
    // drops out. The order of the file is kept, and it decides which section gets first choice of
    // the old objects.
    std::vector<std::pair<QString, std::uint8_t>> sections;
    for (const QString& section : description.sectionNames()) {
        const QString code = SectionField(section, 2);
        if (code.isEmpty())
            continue;
        const TFBObjectInfo info = FindObjectInfo(code);
        if (info.Index != otNone)
            sections.emplace_back(section, info.Index);
    }
    return sections;
}

} // namespace

TFBTemplateItem TFBTemplateItem::Parse(const QString& item)
{
    TFBTemplateItem result;
    // Only the last "|" can start a kind: "a|b|lib" gives the file "a|b" and the kind "lib". "a|b"
    // stays whole, as "b" is no kind, and "a|" gives "a" with an empty kind, which leaves the
    // choice to the description.
    const qsizetype bar = item.lastIndexOf(u'|');
    const QString tail = bar >= 0 ? item.mid(bar + 1) : QString();
    if (bar >= 0 && (tail.isEmpty() || isKnownKind(tail))) {
        result.File = item.left(bar);
        result.Kind = tail.toLower();
    } else {
        result.File = item;
    }
    return result;
}

QString TemplateBaseName(const QString& file)
{
    const qsizetype dot = file.lastIndexOf(u'.');
    // A dot counts only in the last path part: "sea.data" becomes "sea", while "v1.2\\sea" stays
    // as it is.
    return dot > lastSeparator(file) ? file.left(dot) : file;
}

QString TemplateDescriptionFile(const QString& file)
{
    // Any extension is replaced, so the picture, the thumbnail and the description of a template
    // all lead to the same ".data" file.
    return ExpandToNativePath(TemplateBaseName(file) + QStringLiteral(".data"));
}

// Finds the kind of the template, brings the files it needs into the home folder and then rewrites
// the background's keys. BackgroundAttempt surrounds all of it: on an exception the page gets its
// former background back and the result is false.
bool AssignBackground(TFBSinglePage& page, const QString& item, bool onePage)
{
    DebugLog(QStringLiteral("AssignBackground: ") + item);
    TFBEdit* edit = page.Editor;
    TFBDoublePage* doublePage = page.DoublePage;
    if (!edit || !doublePage)
        return false;
    // On facing middle pages the right background has number 1, the one NumberLayoutObjects keeps
    // free for it. The number is used only when the attempt has to make the background.
    const bool rightOfMiddle
        = page.IsRight() && doublePage->Kind == dpMiddle && doublePage->SinglePage == 0;
    BackgroundAttempt attempt(page, rightOfMiddle ? 1 : 0);
    TFBObjectIni* keys = attempt.Keys();
    try {
        const TFBTemplateItem parsed = TFBTemplateItem::Parse(item);
        const QString description = TemplateDescriptionFile(parsed.File);
        // The kind is taken from the item first, then from the description's "subtype", and is
        // "lib" when neither names one.
        QString kind = parsed.Kind;
        if (kind.isEmpty())
            kind = readCommon(description, QStringLiteral("subtype")).trimmed().toLower();
        if (kind.isEmpty())
            kind = QStringLiteral("lib");
        QString data, source, clip;
        if (kind == QLatin1String("lib")) {
            // A library background is not copied; its data points to the library path without
            // extension.
            data = TemplateBaseName(parsed.File);
            page.Template = data + QStringLiteral("|lib");
        } else if (kind == QLatin1String("customlib")) {
            // The description names the real library entry in "source". The object is stored as
            // plain "lib", and only page.Template remembers that it came by way of "customlib".
            data = readCommon(description, QStringLiteral("source"));
            kind = QStringLiteral("lib");
            page.Template = data + QStringLiteral("|customlib");
        } else if (kind == QLatin1String("extralib") || kind == QLatin1String("customextralib")) {
            // These templates are copied under the object's id, so the book keeps its own
            // description and picture. If either is missing, the assignment fails as a whole.
            const QString home = HomeFolder();
            const QString base = ExpandToNativePath(TemplateBaseName(parsed.File));
            if (!copyInto(description, QDir(home).filePath(keys->Id + QStringLiteral(".data")))
                || !copyInto(base + QStringLiteral(".image"),
                    QDir(home).filePath(keys->Id + QStringLiteral(".image"))))
                throw TemplateFailure("the template files cannot be copied");
            data = QStringLiteral("{home}\\") + keys->Id;
            page.Template = data + u'|' + kind;
            source = readCommon(description, QStringLiteral("source"));
        } else if (kind == QLatin1String("image") || kind == QLatin1String("customimage")) {
            // For "image" the item is the picture itself; for "customimage" the picture is the
            // ".image" file next to the description.
            const QString picture = kind == QLatin1String("image")
                ? ExpandToNativePath(parsed.File)
                : ExpandToNativePath(TemplateBaseName(parsed.File) + QStringLiteral(".image"));
            if (kind == QLatin1String("image"))
                source = parsed.File;
            const int W = doublePage->GetWidthPixels();
            const int H = doublePage->GetHeightPixels();
            const int bleed = pixels(edit->BookFormat.Entry(doublePage->Kind).BleedX);
            // For one page of a double page the target is half the width plus the bleed: with W =
            // 2000 and a bleed of 30 pixels it is 1030 wide. Otherwise the picture is measured
            // against the whole width W.
            const bool firstCase = onePage && doublePage->SinglePage != 1;
            const QSize target = firstCase ? QSize(W / 2 + bleed, H) : QSize(W, H);
            const QSize full(firstCase ? page.GetWidthPixels() : W, page.GetHeightPixels());
            data = cutPictureToCache(
                picture, keys->Id, target, full, firstCase, W, page.GetHeightPixels(), clip);
            page.Template = data + QStringLiteral("|image");
        } else {
            // Parse lets only known kinds through, so this is reached only by another "subtype" in
            // the description. Data and source stay empty then.
            page.Template = item;
        }
        // Positions are given by the centre, so half the width and half the height with the full
        // size cover the whole page.
        keys->SetValue("position",
            FormatPosition(page.Width / 2.0, page.Height / 2.0, page.Width, page.Height, 0)
                .toLatin1());
        keys->SetValueUtf8("type", kind);
        keys->SetValueUtf8("data", data);
        keys->SetValueUtf8("source", source);
        const QString alignment = readCommon(description, QStringLiteral("alignment")).trimmed();
        keys->SetValue("alignment", alignment.isEmpty() ? QByteArray("0") : alignment.toLatin1());
        // "split" tells which part of a two-page background this page shows: 1 on the left, 3 on
        // the right, and 0 when the background is for one page alone.
        keys->SetValue("split", onePage ? "0" : page.IsRight() ? "3" : "1");
        keys->SetValue("double", onePage ? "0" : "1");
        // The keys are changed one by one here, so a clip left from an earlier picture has to be
        // removed explicitly.
        if (clip.isEmpty())
            keys->DeleteKey("clip");
        else
            keys->SetValue("clip", clip.toLatin1());
        attempt.Succeed();
        reloadLayer(keys);
        return true;
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("AssignBackground failed: ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        DebugLog(QStringLiteral("AssignBackground failed"));
    }
    attempt.Fail();
    return false;
}

bool AssignCover(TFBSinglePage& page, const QString& item, bool newPage, bool withoutLayout,
    bool withoutBackground)
{
    DebugLog(QStringLiteral("AssignCover: ") + item);
    TFBEdit* edit = page.Editor;
    TFBDoublePage* doublePage = page.DoublePage;
    if (!edit || !doublePage)
        return false;
    // Lives outside the block because the layout part below reads the object sections from the
    // same description.
    ini::IniFile description;
    bool noBackground = false, noLayout = false;
    {
        // The block ends the attempt before the other objects are touched: only the background can
        // be undone, and the layout starts when that part is settled.
        BackgroundAttempt attempt(page, 0);
        TFBObjectIni* keys = attempt.Keys();
        try {
            const TFBTemplateItem parsed = TFBTemplateItem::Parse(item);
            const QString descriptionFile = TemplateDescriptionFile(parsed.File);
            if (QFileInfo::exists(descriptionFile))
                description.load(descriptionFile);
            QString kind = parsed.Kind;
            if (kind.isEmpty())
                kind = description.text(kCommon, QStringLiteral("subtype")).trimmed().toLower();
            if (kind.isEmpty())
                kind = QStringLiteral("lib");
            // WriteTemplateObjects sets these flags when a template holds just one of a cover's
            // two parts.
            noBackground = flagOf(description.text(kCommon, QStringLiteral("nobackground")));
            noLayout = flagOf(description.text(kCommon, QStringLiteral("nolayout")));
            QString data, source, clip;
            if (kind == QLatin1String("lib")) {
                // For "covers\\sea.data" the edit remembers that description as its cover
                // template, and the background's data becomes "{cover}\\sea".
                edit->CoverTemplate = TemplateBaseName(parsed.File) + QStringLiteral(".data");
                data = QStringLiteral("{cover}\\") + fileNamePart(TemplateBaseName(parsed.File));
            } else if (kind == QLatin1String("customlib")) {
                data = description.text(kCommon, QStringLiteral("source"));
                edit->CoverTemplate = data;
                kind = QStringLiteral("lib");
            } else if (kind == QLatin1String("extralib")
                || kind == QLatin1String("customextralib")) {
                edit->CoverTemplate = TemplateBaseName(parsed.File) + QStringLiteral(".data");
                // Only the picture is copied under the object's id. The description stays where it
                // is, and CoverTemplate points to it.
                if (!copyInto(ExpandToNativePath(
                                  TemplateBaseName(parsed.File) + QStringLiteral(".image")),
                        QDir(HomeFolder()).filePath(keys->Id + QStringLiteral(".image"))))
                    throw TemplateFailure("the template picture cannot be copied");
                data = QStringLiteral("{home}\\") + keys->Id;
                source = description.text(kCommon, QStringLiteral("source"));
            } else if (kind == QLatin1String("image") || kind == QLatin1String("customimage")) {
                edit->CoverTemplate.clear();
                QString picture;
                if (kind == QLatin1String("image")) {
                    // A plain picture is all background and has no object sections, whatever a
                    // description of the same name may say.
                    noBackground = false;
                    noLayout = true;
                    picture = ExpandToNativePath(parsed.File);
                    source = parsed.File;
                } else {
                    // Stored as "image" from here on. Its layout flags stay as read, so a
                    // "customimage" cover can still bring objects with it.
                    kind = QStringLiteral("image");
                    picture = ExpandToNativePath(
                        TemplateBaseName(parsed.File) + QStringLiteral(".image"));
                    source = QStringLiteral("{_cover}\\")
                        + fileNamePart(TemplateBaseName(parsed.File));
                }
                // The picture is cut and cached only when the template has a background to offer.
                if (!noBackground) {
                    const int W = doublePage->GetWidthPixels();
                    const int H = doublePage->GetHeightPixels();
                    data = cutPictureToCache(picture, keys->Id, QSize(W, H),
                        QSize(page.GetWidthPixels(), page.GetHeightPixels()), false, W, H, clip);
                }
            }
            // The caller's wishes can only switch a part off; they cannot bring back one the
            // template says it lacks.
            noBackground = noBackground || withoutBackground;
            noLayout = noLayout || withoutLayout;
            if (!noBackground) {
                // The lines are replaced as a whole, so no key of the former background survives.
                // This is why the clip needs adding only when there is one.
                QList<QByteArray> lines;
                lines << "position="
                        + FormatPosition(
                            page.Width / 2.0, page.Height / 2.0, page.Width, page.Height, 0)
                              .toLatin1()
                      << "index=0"
                      << "type=" + kind.toUtf8() << "data=" + data.toUtf8()
                      << "source=" + source.toUtf8()
                      << "alignment="
                        + description.text(kCommon, QStringLiteral("alignment")).trimmed().toUtf8()
                      << "split=0";
                if (!clip.isEmpty())
                    lines << "clip=" + clip.toLatin1();
                keys->Lines = lines;
                page.Template = data + u'|' + kind;
            }
            attempt.Succeed();
            if (!noBackground)
                reloadLayer(keys);
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("AssignCover failed: ") + QString::fromLocal8Bit(e.what()));
            return false;
        } catch (...) {
            return false;
        }
    }
    // The objects on the page then stay as they are.
    if (noLayout)
        return true;
    ViewUpdate update(viewOf(page));
    // the first objects of the page; the background stays the first of them
    std::vector<TFBObjectIni*> before;
    // Taken before any change: objects added below are not in this list, so the clean-up at the
    // end cannot remove them.
    for (const auto& object : page.Objects)
        before.push_back(object.get());
    std::set<TFBObjectIni*> reused;
    for (const auto& [section, kind] : objectSections(description)) {
        // a cover's own background comes from the steps above: a second "bgd" section
        // would put another background over it
        if (kind == otBackground)
            continue;
        // A book format without a spine gets no spine object, even if the template has a section
        // for one.
        if (kind == otSpine && edit->BookFormat.NoSpine)
            continue;
        TFBObjectIni* reuse = newPage ? nullptr : takeReusable(before, reused, kind, true);
        if (reuse) {
            moveReused(page, reuse, description.value(section, QStringLiteral("position")), false);
        } else {
            bool ok = false;
            // The object's number is the section's third field plus one: ";code;3" gives 4, and a
            // missing or unreadable number counts as 1 and gives 2. Number 0 becomes 1, which
            // keeps it off the 0 of the cover's background.
            int number = SectionField(section, 3).trimmed().toInt(&ok);
            if (!ok)
                number = 1;
            page.Append(keysFromSection(page, description, section, kind, number + 1));
        }
    }
    if (!newPage) {
        // On a new page nothing is reused, removed or given a layer. Otherwise the old objects
        // that no section took over go now, with their files first, as RemoveObject takes them off
        // the page.
        for (TFBObjectIni* old : before)
            if (!isBackground(old) && !reused.count(old)) {
                old->DeleteFiles();
                page.RemoveObject(old);
            }
        createMissingLayers(page);
    }
    return true;
}

// The file is a plain path here, without a "|kind" ending. If its description cannot be loaded,
// the page is left untouched and only the log tells of it.
void AssignLayout(TFBSinglePage& page, const QString& file, bool newPage)
{
    DebugLog(QStringLiteral("AssignLayout: ") + file);
    ini::IniFile description;
    const QString native = TemplateDescriptionFile(ExpandVirtualPath(file));
    if (description.load(native) != ini::IniLoadResult::Loaded) {
        DebugLog(QStringLiteral("AssignLayout: no description ") + native);
        return;
    }
    ApplyLayoutFile(page, description, newPage);
}

// Fills the page from the sections in three steps: old objects with content move into matching
// places, new ones are made for the rest, and leftovers are removed. Numbers are given after that
// and layers last. ApplyDoubleLayout calls it with a description changed in memory.
void ApplyLayoutFile(TFBSinglePage& page, const ini::IniFile& description, bool newPage)
{
    ViewUpdate update(viewOf(page));
    std::vector<TFBObjectIni*> before;
    for (const auto& object : page.Objects)
        before.push_back(object.get());
    // "transform" starts with the width and height the template was made for, separated by ";". A
    // missing or unreadable value becomes 0, which switches the scaling off.
    const QString transform = description.text(kCommon, QStringLiteral("transform"));
    const double templateWidth = TextToFloatDef(GetToken(1, transform, u';').trimmed(), 0);
    const double templateHeight = TextToFloatDef(GetToken(2, transform, u';').trimmed(), 0);
    std::set<TFBObjectIni*> reused;
    for (const auto& [section, kind] : objectSections(description)) {
        TFBObjectIni* reuse = newPage ? nullptr : takeReusable(before, reused, kind, false);
        if (reuse) {
            moveReused(page, reuse, description.value(section, QStringLiteral("position")), true);
        } else {
            // The -1 leaves the object without a number until NumberLayoutObjects runs.
            TFBObjectIni* keys = page.Append(keysFromSection(page, description, section, kind, -1));
            // both sizes must be known, or the positions would be scaled by nothing
            if (templateWidth > 0 && templateHeight > 0)
                keys->ScalePosition(templateWidth, templateHeight, page.Width, page.Height);
        }
    }
    if (!newPage)
        for (std::size_t i = 0; i < before.size(); ++i) {
            TFBObjectIni* old = before[i];
            // Three sorts of old objects survive: the background in first place, those a section
            // took over, and calendars, which stay even when the layout has no place for them.
            if ((i == 0 && isBackground(old)) || reused.count(old) || old->Kind == otCalendarium)
                continue;
            old->DeleteFiles();
            page.RemoveObject(old);
        }
    // Runs after the removal, so that the numbers of removed objects are free again.
    if (page.DoublePage)
        NumberLayoutObjects(*page.DoublePage);
    if (!newPage)
        createMissingLayers(page);
}

// Gives a number to the objects that have none and leaves existing numbers alone. Both pages are
// gathered first, because they share one series.
void NumberLayoutObjects(TFBDoublePage& doublePage)
{
    std::vector<TFBObjectIni*> all;
    for (int side = 0; side < 2; ++side)
        for (const auto& object : doublePage.Page(side)->Objects)
            all.push_back(object.get());
    // On facing middle pages 1 belongs to the right page's background, also while the left
    // page is set up before that background exists (two objects of one number would stack
    // in no defined order).
    const bool facing = doublePage.Kind == dpMiddle && doublePage.SinglePage == 0;
    // On facing pages 1 always counts as taken, so the search in effect begins at 2. With 0 and 2
    // in use, two new objects there get 3 and 4; on other double pages they would get 1 and 3.
    int counter = facing ? 1 : 0;
    auto taken = [&](int number) {
        if (facing && number == 1)
            return true;
        const QByteArray text = QByteArray::number(number);
        // Looks at the objects themselves, so a number given a moment ago counts as taken and the
        // loop below need not step past it.
        return std::any_of(all.begin(), all.end(), [&](const TFBObjectIni* k) {
            return k->HasKey("index") && k->GetValue("index").trimmed() == text;
        });
    };
    for (TFBObjectIni* object : all) {
        if (object->HasKey("index"))
            continue;
        while (taken(counter))
            ++counter;
        object->SetValue("index", counter);
    }
}

// Applies the description once to each page, each time without the sections of the other side.
// Anything but a pair of facing middle pages is left alone.
void ApplyDoubleLayout(TFBDoublePage& doublePage, const QString& file)
{
    if (doublePage.Kind != dpMiddle || doublePage.SinglePage != 0 || !doublePage.Editor)
        return;
    const QString native = TemplateDescriptionFile(ExpandVirtualPath(file));
    const double bleed = doublePage.Editor->BookFormat.Entry(doublePage.Kind).BleedX;
    TFBSinglePage& left = *doublePage.LeftPage;
    TFBSinglePage& right = *doublePage.RightPage;
    // Positions in a two-page layout are measured across the double page; this is where the right
    // page begins in them.
    const double rightOffset = right.GetOffsetX();
    for (int side = 0; side < 2; ++side) {
        // a copy in memory: the template itself is never written
        ini::IniFile copy;
        if (copy.load(native) != ini::IniLoadResult::Loaded)
            return;
        // The section list is a copy made beforehand, so sections can be removed from the
        // description inside the loop.
        for (const auto& [section, kind] : objectSections(copy)) {
            TPositionValue p = ParsePosition(
                QString::fromLatin1(copy.value(section, QStringLiteral("position"))));
            if (side == 0) {
                // The object's centre decides its side. With a left page 203 wide, a bleed of 3
                // and a right offset of 197, both tests meet at 200: a centre at 200 stays left,
                // and one at 260 goes right and becomes 260 - 197 = 63.
                if (p.x > left.Width - bleed)
                    copy.removeSection(section);
            } else if (p.x <= rightOffset + bleed) {
                copy.removeSection(section);
            } else {
                copy.setValue(section, QStringLiteral("position"),
                    FormatPosition(p.x - rightOffset, p.y, p.width, p.height, p.angle).toLatin1());
            }
        }
        // Passing false makes each page reuse its own filled objects and drop its leftovers.
        ApplyLayoutFile(side == 0 ? left : right, copy, false);
    }
}

// Updates an existing description instead of starting afresh, so keys it does not touch are kept.
// The objects come from WriteTemplateObjects, and the description is saved once at the end, after
// all pages have been added.
bool WriteTemplateFile(TFBDoublePage& doublePage, const QString& file, const QString& category,
    const Bitmap32* thumbnail, int code, const QString& source, const QString& subtype)
{
    TFBEdit* edit = doublePage.Editor;
    const QString native = TemplateDescriptionFile(file);
    ini::IniFile description;
    if (QFileInfo::exists(native))
        description.load(native);
    description.setText(kCommon, QStringLiteral("version"), QStringLiteral("2"));
    description.setText(
        kCommon, QStringLiteral("format"), edit ? edit->GetFormatText() : QStringLiteral("0"));
    // Depends on the order of the tc values: cover codes come first, up to tcCoverLayout, then
    // backgrounds up to tcRightBackground, then layouts. A new code has to fit into that order.
    description.setText(kCommon, QStringLiteral("type"),
        code <= tcCoverLayout           ? QStringLiteral("cover")
            : code <= tcRightBackground ? QStringLiteral("background")
                                        : QStringLiteral("layout"));
    description.setText(kCommon, QStringLiteral("subtype"), subtype);
    description.setText(kCommon, QStringLiteral("category"), category);
    if (!source.isEmpty()
        && (code == tcCover || code == tcCoverBackground || code == tcLeftBackground
            || code == tcRightBackground))
        description.setText(kCommon, QStringLiteral("source"), source);
    TFBSinglePage& left = *doublePage.LeftPage;
    TFBSinglePage& right = *doublePage.RightPage;
    const QString base = TemplateBaseName(native);
    auto write = [&](TFBSinglePage& page, int pageCode) {
        WriteTemplateObjects(page, description, pageCode, thumbnail, base);
    };
    switch (code) {
    case tcCover:
        write(left, tcCoverBackground);
        write(left, tcCoverLayout);
        // Each of the two writes has marked the other part as absent. A whole cover has both, so
        // both marks go; AssignCover would skip a part otherwise.
        description.removeKey(kCommon, QStringLiteral("nobackground"));
        description.removeKey(kCommon, QStringLiteral("nolayout"));
        break;
    case tcCoverBackground:
    case tcCoverLayout:
    case tcLeftBackground:
    case tcLeftLayout:
        write(left, code);
        break;
    case tcRightBackground:
    case tcRightLayout:
        write(right, code);
        break;
    case tcDoubleBackground:
    case tcDoubleLayout:
        // The left page goes first, and the numbers of the right page's sections continue after
        // it.
        write(left, code);
        write(right, code);
        break;
    default:
        // An unknown code returns before the save, so the description on disk is not changed.
        return false;
    }
    return description.save(native);
}

// Adds one page to the description: either its background or its other objects, depending on the
// code. The caller saves the description, while the picture and the thumbnail are written to disk
// here.
void WriteTemplateObjects(TFBSinglePage& page, ini::IniFile& description, int code,
    const Bitmap32* thumbnail, const QString& baseName)
{
    const QString base = baseName.isEmpty() ? TemplateBaseName(description.fileName()) : baseName;
    QString picture;
    if (!page.Objects.empty() && page.Objects.front()->Kind == otBackground) {
        const QString data = page.Objects.front()->GetValueUtf8("data");
        const QString own = ExpandToNativePath(data + QStringLiteral(".image"));
        // A background with its own picture file, such as a copy in the home folder, uses that
        // one; the library is searched only when there is none.
        if (QFileInfo(own).isFile()) {
            picture = own;
        } else {
            // a language variant "sea_de" falls back to the common "sea"; a name without
            // "_" has no such picture
            picture = ResolveLibraryPicture(data);
            if (picture.isEmpty() && !data.isEmpty())
                DebugLog(QStringLiteral("WriteTemplateObjects: no picture for ") + data);
        }
    }
    // The count leaves out "common": a fresh description starts at 0, and after three objects of
    // the left page the right page goes on with 3.
    int number = int(description.sectionNames().size()) - 1;
    const bool backgroundOnly = code == tcCover || code == tcCoverBackground
        || code == tcDoubleBackground || code == tcLeftBackground || code == tcRightBackground;
    const QString image = base + QStringLiteral(".image");
    for (const auto& object : page.Objects) {
        // Lets through the background alone or everything but the background, so a page's two
        // parts never mix in one call.
        if ((object->Kind == otBackground) != backgroundOnly)
            continue;
        if (code == tcCover || code == tcCoverBackground) {
            description.setValue(
                kCommon, QStringLiteral("alignment"), object->GetValue("alignment"));
            // When a template is written again from its own picture, source and target are one
            // file and nothing needs copying.
            if (!picture.isEmpty() && picture != image)
                copyInto(picture, image);
        } else if (backgroundOnly) {
            description.setValue(
                kCommon, QStringLiteral("alignment"), object->GetValue("alignment"));
            description.setValue(kCommon, QStringLiteral("split"), object->GetValue("split"));
            if (!picture.isEmpty() && picture != image)
                copyInto(picture, image);
        } else {
            // In a two-page layout the page's offset is added, which gives positions across the
            // double page. ApplyDoubleLayout subtracts it again.
            const double shift = code == tcDoubleLayout ? page.GetOffsetX() : 0;
            const QString section
                = QStringLiteral(";") + object->KindCode() + u';' + QString::number(number);
            // A section of that name from an earlier save is removed first, so that none of its
            // old keys stay behind.
            description.removeSection(section);
            // The layer may have been moved since its keys were written. Saving it first makes the
            // position read below the current one.
            if (object->Layer)
                object->Layer->SaveToIni();
            TPositionValue p = ParsePosition(QString::fromLatin1(object->GetValue("position")));
            // Only the type and the place are written. The content of the object stays in the
            // book, and the template holds an empty place for it.
            description.setValue(section, QStringLiteral("type"), object->GetValue("type"));
            description.setValue(section, QStringLiteral("position"),
                FormatPosition(p.x + shift, p.y, p.width, p.height, p.angle).toLatin1());
        }
        ++number;
    }
    // Notes what the template lacks or covers: AssignCover reads the two "no..." flags back, and
    // "single" is 0 only for the codes that span both pages.
    switch (code) {
    case tcCoverBackground:
        description.setText(kCommon, QStringLiteral("nolayout"), QStringLiteral("1"));
        break;
    case tcCoverLayout:
        description.setText(kCommon, QStringLiteral("nobackground"), QStringLiteral("1"));
        break;
    case tcDoubleBackground:
    case tcLeftBackground:
    case tcRightBackground:
        description.setText(kCommon, QStringLiteral("single"),
            code == tcDoubleBackground ? QStringLiteral("0") : QStringLiteral("1"));
        break;
    case tcDoubleLayout:
    case tcLeftLayout:
    case tcRightLayout:
        description.setText(kCommon, QStringLiteral("single"),
            code == tcDoubleLayout ? QStringLiteral("0") : QStringLiteral("1"));
        break;
    default:
        break;
    }
    // Without a thumbnail, or with an empty one, a ".thumb" file from an earlier save stays as it
    // is.
    if (thumbnail && !thumbnail->empty())
        SaveBitmap32AsImage(
            *thumbnail, base + QStringLiteral(".thumb"), 100, QStringLiteral(".jpg"));
}

// Connects the edit to the functions of this unit. The hooks drop the returned success, so a
// failed background or cover shows only in the log and in the page keeping its former background.
// They capture nothing, so they do not depend on how long the edit lives.
void InstallTemplateHooks(TFBEdit& edit)
{
    edit.Templates.AssignBackground = [](TFBSinglePage& page, const QString& file, bool onePage) {
        AssignBackground(page, file, onePage);
    };
    edit.Templates.AssignCover = [](TFBSinglePage& page, const QString& file, bool newPage) {
        AssignCover(page, file, newPage, false, false);
    };
    edit.Templates.AssignLayout = [](TFBSinglePage& page, const QString& file, bool newPage) {
        AssignLayout(page, file, newPage);
    };
}

} // namespace albumen
