/*
 * Keeps a page object as raw key=value lines and moves it between those lines, a workspace layer,
 * a section of an ini file and files on disk named by the object's id. Lookups share one linear
 * search, with typed getters and setters converting around it. Loading fills the lines first,
 * takes files over, lets the layer read the lines and recomputes the warnings last; saving lets
 * the layer write its state into the lines before they go out. A linked layer may hold newer
 * geometry than the `position` line, so code that reads the line sees what was last stored there.
 */
#include "document/objects/FBObjectIni.h"

#include "document/objects/FBLayoutObject.h"
#include "document/objects/FBObjectKinds.h"
#include "document/objects/ObjectHelpers.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/FileUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/startup/Debug.h"
#include "foundation/text/CodePage.h"
#include "foundation/text/CommonUtilities.h"
#include "foundation/text/Numbers.h"
#include "foundation/text/StringFields.h"
#include "foundation/ui/ZTCommonUtilities.h"
#include "platform/files/FolderNames.h"
#include "platform/files/SafeFileWriter.h"
#include "platform/imageview/ImageView.h"
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace albumen {

namespace {

QByteArrayView keyOf(const QByteArray& line)
{
    const qsizetype equals = line.indexOf('=');
    return equals < 0 ? QByteArrayView(line) : QByteArrayView(line).first(equals);
}

// Blanks around a key do not count, so "Data = x" is found under "data".
bool sameKey(QByteArrayView a, QByteArrayView b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

QString nativeExpanded(const QString& stored)
{
    return ToNativePath(ExpandVirtualPath(stored));
}

// Looks for both separators because stored names may use either. A dot counts only after the last
// one: "a.b/c" becomes "a.b/c.text", while "a/c.image" becomes "a/c.text".
QString withExtension(const QString& name, const QString& extension)
{
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    const qsizetype dot = name.lastIndexOf(u'.');
    return (dot > slash ? name.left(dot) : name) + extension;
}

// The exact spelling is tried first; the search ignoring case serves names whose case differs from
// the disk on a case-sensitive file system.
bool fileExists(const QString& stored)
{
    const QString native = nativeExpanded(stored);
    return QFileInfo::exists(native) || QFileInfo::exists(FindPathIgnoringCase(native));
}

// canonicalFilePath is empty for a folder that does not exist, so the cleaned absolute path stands
// in; otherwise two different missing folders would compare as equal.
QString canonicalFolder(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
}

} // namespace

QString SectionField(const QString& sectionName, int field)
{
    return GetToken(field, sectionName, u';');
}

TFBObjectIni::TFBObjectIni(
    TFBEdit* edit, const QString& id, std::uint8_t kind, int index, TFBSinglePage* page)
    : Edit(edit),
      Id(IsValidObjectId(id) ? id : FreshId(edit)),
      Kind(kind),
      Page(page)
{
    // The id is made known to the edit at once, so a later FreshId can see that it is taken.
    if (edit)
        edit->NoteObjectId(Id);
    if (index >= 0)
        SetValue("index", index);
    // Runs on a store without `data`, so an image, text or spine starts with its empty warning;
    // whoever fills the lines afterwards has to call this again.
    UpdateDataWarnings();
}

TFBObjectIni::~TFBObjectIni()
{
    FreeLayer();
}

// Draws ids until the edit knows none like it; without an edit the first one is taken. Nothing is
// reserved here, that happens in the constructor.
QString TFBObjectIni::FreshId(const TFBEdit* edit)
{
    QString id;
    do
        id = NewUniqueId();
    while (edit && edit->ObjectIdUsed(id));
    return id;
}

// Takes over only the lines; the object's files are neither copied nor deleted here, which is the
// part of LoadSection.
std::unique_ptr<TFBObjectIni> TFBObjectIni::CreateFromSection(TFBEdit* edit,
    const QString& sectionName, const ini::IniFile& file, int index, TFBSinglePage* page)
{
    const QString type = file.text(QStringLiteral("common"), QStringLiteral("type")).toLower();
    QString code, id;
    // For these two types `id` stays empty and the constructor makes a fresh one. Files are named
    // by id, so a pasted object that kept the old id would share its files with the original.
    if (type == QLatin1String("object")) {
        code = SectionField(sectionName, 1).toLower();
    } else if (type == QLatin1String("clipboard")) {
        code = SectionField(sectionName, 2).toLower();
    } else {
        code = SectionField(sectionName, 2);
        id = SectionField(sectionName, 3);
    }
    const TFBObjectInfo info = FindObjectInfo(code);
    auto keyStore = std::make_unique<TFBObjectIni>(edit, id, info.Index, index, page);
    if (info.Index == otNone)
        keyStore->SetUnknownKindCode(code);
    // The kind must be set by now, because ReadLines asks IsUtf8Key, which depends on it, how to
    // fetch `data`.
    keyStore->ReadLines(file, sectionName);
    // ReadLines has cleared the index the constructor wrote and brought in the section's own, so
    // the caller's index is set again.
    keyStore->SetValue("index", index);
    keyStore->UpdateDataWarnings();
    return keyStore;
}

// Existing lines are dropped first, so a key missing from the section is missing afterwards too.
// Warnings is not touched and is out of step until UpdateDataWarnings runs.
void TFBObjectIni::ReadLines(const ini::IniFile& file, const QString& sectionName)
{
    Lines.clear();
    for (const QString& key : file.keyNames(sectionName)) {
        const QByteArray name = key.toLatin1();
        Lines.append(name + '='
            + (IsUtf8Key(name) ? file.utf8Value(sectionName, key) : file.value(sectionName, key)));
    }
}

bool TFBObjectIni::IsUtf8Key(QByteArrayView key) const
{
    if (sameKey(key, "source"))
        return true;
    return sameKey(key, "data") && (Kind == otImage || Kind == otBackground);
}

QString TFBObjectIni::KindCode() const
{
    return Kind == otNone ? unknownCode_ : ObjectInfo(Kind).Code;
}

// ---- lines --------------------------------------------------------------------------------

qsizetype TFBObjectIni::findLine(QByteArrayView key) const
{
    // Lines without "=" are passed over, although keyOf would take the whole of such a line as its
    // key.
    for (qsizetype i = 0; i < Lines.size(); ++i)
        if (Lines[i].contains('=') && sameKey(keyOf(Lines[i]), key))
            return i;
    return -1;
}

QByteArray TFBObjectIni::GetValue(QByteArrayView key) const
{
    const qsizetype i = findLine(key);
    if (i < 0)
        return {};
    const QByteArray& line = Lines[i];
    return line.mid(line.indexOf('=') + 1);
}

// Tells a missing key from one with an empty value, which GetValue returns alike.
bool TFBObjectIni::HasKey(QByteArrayView key) const
{
    return findLine(key) >= 0;
}

QString TFBObjectIni::GetValueAnsi(QByteArrayView key) const
{
    return FromAnsi(GetValue(key));
}

// An empty value, trailing text as in "12mm" or a number beyond the range of int makes toInt fail,
// and the default is returned.
int TFBObjectIni::GetInt(QByteArrayView key, int defaultValue) const
{
    bool ok = false;
    const int value = GetValue(key).trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

double TFBObjectIni::GetFloat(QByteArrayView key, double defaultValue) const
{
    return TextToFloatDef(QString::fromLatin1(GetValue(key)), defaultValue);
}

// A replaced line keeps its place, so the order of the keys survives editing. Later duplicates of
// the key stay in the list, hidden behind the first.
void TFBObjectIni::SetValue(QByteArrayView key, const QByteArray& value)
{
    const QByteArray line = key.toByteArray().toLower() + '=' + value;
    const qsizetype i = findLine(key);
    if (i >= 0)
        Lines[i] = line;
    else
        Lines.append(line);
}

void TFBObjectIni::SetValue(QByteArrayView key, qint64 value)
{
    SetValue(key, QByteArray::number(value));
}

void TFBObjectIni::SetFloat(QByteArrayView key, double value)
{
    SetValue(key, FloatToStr(value).toLatin1());
}

void TFBObjectIni::SetValueAnsi(QByteArrayView key, const QString& value)
{
    SetValue(key, ToAnsi(value));
}

// Removes the first match only; if the key occurs twice, the second line becomes the one GetValue
// finds.
void TFBObjectIni::DeleteKey(QByteArrayView key)
{
    const qsizetype i = findLine(key);
    if (i >= 0)
        Lines.removeAt(i);
}

// ---- warnings -----------------------------------------------------------------------------

void TFBObjectIni::SetWarnings(TFBWarningStates warnings)
{
    if (warnings == Warnings)
        return;
    Warnings = warnings;
    SetValue("warning", int(warnings.Bits));
}

// Recomputes the warnings that depend on `data` and its files, and carries the other stored ones,
// such as those on geometry, over unless the content is empty.
void TFBObjectIni::UpdateDataWarnings()
{
    bool ok = false;
    // A missing, unreadable or negative number counts as no warnings.
    const int stored = GetValue("warning").trimmed().toInt(&ok);
    TFBWarningStates set(ok && stored > 0 ? std::uint16_t(stored) : 0);
    // SetWarnings writes the line only on a difference from Warnings, so Warnings must first match
    // the line. Example: the constructor left wlEmpty, the section just read says warning=0 and
    // `data` is empty; without this step both sets would be wlEmpty and the line would stay 0.
    Warnings = set; // the stored set is where the recomputation starts
    set.Exclude(wlEmpty);
    set.Exclude(wlEmptySpine);
    set.Exclude(wlIntegrity);
    if (GetValue("data").isEmpty()) {
        // The set is replaced, not added to: an empty spine, image or text carries its empty
        // warning alone, and stored geometry warnings are dropped.
        if (Kind == otSpine)
            set = TFBWarningStates{wlEmptySpine};
        else if (Kind == otImage || Kind == otText)
            set = TFBWarningStates{wlEmpty};
    } else if (!DataFilesExist()) {
        set.Include(wlIntegrity);
    }
    SetWarnings(set);
}

bool TFBObjectIni::DataFilesExist() const
{
    const QByteArray data = GetValue("data");
    if (data.isEmpty())
        return true;
    const QString stored = FromAnsi(data);
    switch (Kind) {
    case otBackground:
        return LibraryImageExists(data);
    case otImage: {
        // One readable picture is enough: when the .image is missing or cannot be read, the
        // .imagex still counts.
        for (const char* extension : {".image", ".imagex"}) {
            const QString native = nativeExpanded(withExtension(stored, QLatin1String(extension)));
            const QString found = QFileInfo::exists(native) ? native : FindPathIgnoringCase(native);
            if (QFileInfo::exists(found) && IsReadablePicture(found))
                return true;
        }
        return false;
    }
    case otText:
    case otSpine:
        return fileExists(withExtension(stored, QStringLiteral(".text")));
    case otCalendarium:
        return fileExists(withExtension(stored, QStringLiteral(".clp")));
    // Kinds without a case count as complete, so UpdateDataWarnings raises no integrity warning
    // for them.
    default:
        return true;
    }
}

// Tests only that files exist, unlike DataFilesExist, which also wants an image's picture to be
// readable. A damaged picture is therefore not listed here.
QStringList TFBObjectIni::MissingContentFiles() const
{
    QStringList missing;
    const QString stored = FromAnsi(GetValue("data"));
    // a library picture or an older text held in `data` itself is no file of the book
    if (!stored.startsWith(QLatin1String("{home}"), Qt::CaseInsensitive))
        return missing;
    const auto need = [&](const QString& extension) {
        if (!UnwrittenFile(extension) && !fileExists(withExtension(stored, extension)))
            missing << nativeExpanded(withExtension(stored, extension));
    };
    switch (Kind) {
    case otImage:
        // the edited picture stands for the photo file; a damaged one is there all the same
        if (!fileExists(withExtension(stored, QStringLiteral(".imagex"))))
            need(QStringLiteral(".image"));
        // the settings are written with the photo's first cached picture
        if (!GetValue("cache").isEmpty())
            need(QStringLiteral(".flt"));
        break;
    case otBackground:
        need(QStringLiteral(".image"));
        break;
    case otText:
    case otSpine:
        need(QStringLiteral(".text"));
        break;
    case otClipart:
    case otCalendarium:
        need(QStringLiteral(".clp"));
        break;
    default:
        break;
    }
    return missing;
}

QStringList TFBObjectIni::LostContentFiles() const
{
    QStringList lost;
    for (const QString& file : MissingContentFiles())
        if (!Edit || !Edit->MissingFromBook(file))
            lost << file;
    return lost;
}

// ---- layer ----------------------------------------------------------------------------------

TFBLayoutObject* TFBObjectIni::CreateLayer(ImageView& view, std::uint8_t displayMode)
{
    const TFBObjectInfo info = ObjectInfo(Kind);
    if (!info.Class)
        return nullptr;
    // The destructor also runs when the kind's constructor throws, which keeps the view's
    // BeginUpdate and EndUpdate paired.
    struct UpdateGuard {
        ImageView& v;
        explicit UpdateGuard(ImageView& view) : v(view) { v.BeginUpdate(); }
        ~UpdateGuard()
        {
            v.EndUpdate();
            v.Invalidate();
        }
    } guard(view);
    TFBLayoutObject* layer = info.Class(Edit, displayMode, &view.Layers(), this);
    // The new layer is complete before the old one is freed, so a failed creation leaves the old
    // link as it was. In other display modes the layer is returned unlinked, and FreeLayer will
    // not delete it.
    if (IsLinkedDisplayMode(displayMode)) {
        FreeLayer();
        Layer = layer;
    }
    return layer;
}

void TFBObjectIni::FreeLayer()
{
    if (!Layer)
        return;
    TFBLayoutObject* layer = Layer;
    // Cleared before the delete, so code reached from the layer's destructor finds no link to a
    // half-destroyed layer, and a nested FreeLayer returns at once.
    Layer = nullptr;
    delete layer; // the collection lets go of it
}

void TFBObjectIni::CopyContent()
{
    if (Layer)
        Layer->CopyContent();
}

void TFBObjectIni::PasteContent()
{
    if (Layer)
        Layer->PasteContent();
}

// ---- files and sections ---------------------------------------------------------------------

QStringList TFBObjectIni::ObjectFiles() const
{
    return ListObjectFiles(HomeFolder(), Id);
}

QString TFBObjectIni::ObjectFileName(const QString& extension) const
{
    return ObjectFileInHome(Id, extension);
}

// The extension is lower-cased in all three methods, so ".IMAGE" and ".image" share one entry;
// keeping a file again replaces the earlier bytes.
void TFBObjectIni::KeepUnwrittenFile(const QString& extension, const QByteArray& bytes)
{
    unwrittenFiles_[extension.toLower()] = bytes;
    if (Edit)
        Edit->ReportWriteFailure(ObjectFileName(extension));
}

void TFBObjectIni::ForgetUnwrittenFile(const QString& extension)
{
    unwrittenFiles_.erase(extension.toLower());
}

const QByteArray* TFBObjectIni::UnwrittenFile(const QString& extension) const
{
    const auto found = unwrittenFiles_.find(extension.toLower());
    return found == unwrittenFiles_.end() ? nullptr : &found->second;
}

// Stops at the first failure. Entries already written are gone from the map, so the next call goes
// on with the rest.
bool TFBObjectIni::WriteUnwrittenFiles()
{
    for (auto it = unwrittenFiles_.begin(); it != unwrittenFiles_.end();) {
        if (!SafeFileWriter::writeFile(ObjectFileName(it->first), it->second))
            return false;
        // erase returns the next entry, which is why the loop header has no increment.
        it = unwrittenFiles_.erase(it);
    }
    return true;
}

// The layer lets go first, since an open file may refuse deletion. The lines stay, `data`
// included, apart from `warning`.
void TFBObjectIni::DeleteFiles()
{
    if (Layer)
        Layer->ReleaseFiles();
    for (const QString& file : ObjectFiles())
        RemoveFile(file);
    SetWarnings(TFBWarningStates());
}

void TFBObjectIni::SaveToFile(ini::IniFile& file, const QString& pagePrefix, double xShift,
    int mode, const QString& idOverride)
{
    try {
        // The layer may have moved since the lines were last written; without this step the
        // section would get the old geometry.
        if (Layer)
            Layer->SaveToIni();
        const QString section
            = pagePrefix + u';' + KindCode() + u';' + (idOverride.isEmpty() ? Id : idOverride);
        auto writeLine = [&](const QByteArray& line) {
            const qsizetype equals = line.indexOf('=');
            // Skips lines without "=" and lines that begin with it, as neither has a key to write.
            if (equals <= 0)
                return;
            const QByteArray key = line.left(equals);
            if (IsUtf8Key(key))
                file.setUtf8Value(
                    section, QString::fromLatin1(key).trimmed(), line.mid(equals + 1));
            else
                file.setValue(section, QString::fromLatin1(key).trimmed(), line.mid(equals + 1));
        };
        switch (mode) {
        case 0:
        case 2:
            for (const QByteArray& line : Lines)
                writeLine(line);
            // Goes into the file only, after the lines; the key store's own lines do not receive
            // the offset. Without a page it is 0.
            if (mode == 2)
                file.setValue(section, QStringLiteral("offset"),
                    FloatToStr(Page ? Page->GetOffsetX() : 0.0).toLatin1());
            break;
        case 1: {
            file.setValue(section, QStringLiteral("type"), GetValue("type"));
            QByteArray position = GetValue("position");
            // The shift applies to the written copy: x 20 with xShift 210 is saved as 230, while
            // the key store keeps 20. Modes 0 and 2 ignore xShift.
            if (xShift > 0) {
                const TPositionValue p = ParsePosition(QString::fromLatin1(position));
                position = FormatPosition(p.x + xShift, p.y, p.width, p.height, p.angle).toLatin1();
            }
            file.setValue(section, QStringLiteral("position"), position);
            break;
        }
        default:
            break;
        }
    } catch (...) {
        DebugLog(
            QStringLiteral("TFBObjectIni.SaveToFile: LayoutObject %1").arg(quintptr(Layer), 0, 16));
        throw;
    }
}

void TFBObjectIni::SaveWithFiles(
    ini::IniFile& file, const QString& targetFolder, const QString& pagePrefix, int mode)
{
    SaveToFile(file, pagePrefix, 0, mode);
    QDir().mkpath(targetFolder);
    for (const QString& source : ObjectFiles()) {
        const QString target = QDir(targetFolder).filePath(QFileInfo(source).fileName());
        // Source and target are one file when saving into the home folder, and copying it onto
        // itself must not happen. A target that does not exist yet has an empty canonical path, so
        // it differs from the source and is copied.
        if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath())
            continue;
        // an older copy of the file stays until the new one is whole
        CopyFileWhole(source, target, CopyDurability::Plain);
    }
}

// Looks the section up under this object's own id, so a source folder equal to the home folder
// leads LoadSection to its case of the same files.
void TFBObjectIni::LoadFromFile(const ini::IniFile& file, const QString& sourceFolder,
    const QString& pagePrefix, const QString& loadArgument)
{
    LoadSection(pagePrefix + u';' + KindCode() + u';' + Id, file, loadArgument, sourceFolder);
}

void TFBObjectIni::LoadSection(const QString& sectionName, const ini::IniFile& file,
    const QString& loadArgument, const QString& sourceFolder)
{
    const QString oldId = SectionField(sectionName, 3);
    const QString home = HomeFolder();
    // Loading an object from its own files (undo of an object in place) must neither
    // delete nor copy them: the delete would take the very files the copy needs.
    const bool sameFiles = oldId == Id && !sourceFolder.isEmpty() && !home.isEmpty()
        && canonicalFolder(sourceFolder) == canonicalFolder(home);
    // Must come before the copying below, which writes files under this same id.
    if (!sameFiles)
        DeleteFiles();
    ReadLines(file, sectionName);
    const QByteArray data = GetValue("data");
    if (!data.isEmpty()) {
        if (!sameFiles && IsValidObjectId(oldId) && !home.isEmpty()) {
            for (const QString& source : ListObjectFiles(sourceFolder, oldId)) {
                const QString name = QFileInfo(source).fileName();
                // Swaps the id and keeps the rest of the name: with old id "abc" and this id
                // "xyz", "abc.image" is stored as "xyz.image".
                const QString target = QDir(home).filePath(Id + name.mid(oldId.size()));
                CopyFileWhole(source, target, CopyDurability::Plain);
            }
        }
        // Only a name in the project folder follows the id: "{home}\abc.image" becomes
        // "{home}\xyz", without extension, as the file checks add their own. Other values, such as
        // a library picture, stay as read.
        if (data.left(6).compare("{home}", Qt::CaseInsensitive) == 0) {
            const qsizetype slash = std::max(data.lastIndexOf('\\'), data.lastIndexOf('/'));
            const QByteArray folder = slash >= 0 ? data.left(slash + 1) : QByteArray("{home}\\");
            SetValue("data", folder + Id.toLatin1());
        }
    } else {
        SetValue("data", QByteArray());
        if (!sameFiles)
            for (const QString& f : ObjectFiles())
                RemoveFile(f);
    }
    // The layer reads the finished lines, so `data` must name the new files by now.
    if (Layer)
        Layer->LoadFromIni(loadArgument);
    // Comes last because loading the layer may bring in files or change keys, and because
    // ReadLines replaced the `warning` line.
    UpdateDataWarnings();
}

// ---- geometry and pages -----------------------------------------------------------------------

void TFBObjectIni::ScalePosition(
    double oldWidth, double oldHeight, double newWidth, double newHeight)
{
    // Written as !(v > 0) so that NaN is turned away along with zero and negative sizes.
    if (!(oldWidth > 0) || !(oldHeight > 0) || !(newWidth > 0) || !(newHeight > 0))
        return;
    TPositionValue p = ParsePosition(QString::fromLatin1(GetValue("position")));
    // Distances are scaled from the page centre, so a centred object stays centred. Example: x 50
    // on a width of 200 lies 100 left of the middle; on a width of 300 that becomes 150, giving x
    // 75. The angle is kept, and a linked layer is not told.
    p.x = (p.x - oldWidth / 2) * newWidth / oldWidth + newWidth / 2;
    p.y = (p.y - oldHeight / 2) * newHeight / oldHeight + newHeight / 2;
    p.width = p.width * newWidth / oldWidth;
    p.height = p.height * newHeight / oldHeight;
    SetValue("position", FormatPosition(p.x, p.y, p.width, p.height, p.angle).toLatin1());
}

void TFBObjectIni::MoveToPage(TFBSinglePage* from, TFBSinglePage* to)
{
    if (!from || !to || from == to)
        return;
    // The page owns this key store; `self` keeps it alive between the two pages. If `from` does
    // not hold it, nothing is moved. For a linked layer, x 250 on a page with offset 0 becomes 40
    // on one with offset 210.
    std::unique_ptr<TFBObjectIni> self = from->Take(this);
    if (!self)
        return;
    to->Append(std::move(self));
    // the object keeps its place on the double page: x moves by the difference of the two
    // pages' offsets (the older "offset - |x|" made an object just inside the bleed of
    // the right page jump by twice its x)
    if (Layer)
        Layer->SetX(Layer->X() + from->GetOffsetX() - to->GetOffsetX());
}

// Decides by the stored `position`, not by the layer, and leaves x as it is, unlike MoveToPage.
// Backgrounds stay where they are.
void TFBObjectIni::UpdatePage(double xShift)
{
    if (Kind == otBackground || !Page || !Page->DoublePage)
        return;
    TFBDoublePage& d = *Page->DoublePage;
    const double x = ParsePosition(QString::fromLatin1(GetValue("position"))).x;
    TFBSinglePage* target = nullptr;
    if (d.SinglePage != 0) {
        target = d.LeftPage.get();
    } else {
        switch (d.Kind) {
        case dpFirst:
            target = d.RightPage.get();
            break;
        case dpMiddle:
            // With a width of 420 the middle is 210: x 190 without shift goes left, with a shift
            // of 40 it is 230 and goes right. Exactly 210 counts as left.
            target = x + xShift <= d.Width / 2 ? d.LeftPage.get() : d.RightPage.get();
            break;
        default:
            target = d.LeftPage.get();
            break;
        }
    }
    if (target == Page)
        return;
    TFBSinglePage* current = Page;
    // As in MoveToPage, ownership rests in `self` until Append takes it; dropping it earlier would
    // destroy this object while its method runs.
    std::unique_ptr<TFBObjectIni> self = current->Take(this);
    if (!self)
        return;
    target->Append(std::move(self));
}

} // namespace albumen
