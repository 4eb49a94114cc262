/*
 * Builds a catalogue of template categories from ".data" description files and library containers,
 * then lays a saved category file over it. Each load reads the caption lines into m_captions
 * before it adds templates, because findOrAdd captions a new category from them. LoadTemplates and
 * LoadFromFolder empty the list first, while AddFromFolder extends it. ApplyCategoryFile has to
 * run after loading, since it moves and hides only templates that are already listed. Pictures,
 * captions and slot counts of single templates are not read at load time; the two free functions
 * at the end fetch them for one entry from the paths and offsets stored here.
 */
#include "controls/templates/TemplateCatalogue.h"

#include "foundation/files/ZTLibReader.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/IniRoutines.h"
#include "foundation/settings/LanguageText.h"
#include "foundation/startup/Debug.h"
#include "foundation/text/StringFields.h"
#include "imaging/photo/BitmapHelpers.h"
#include "imaging/photo/ImageFileFormats.h"
#include "platform/bitmap/Bitmap32.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <optional>

namespace albumen {
namespace {

// Size of the block in front of each library payload. LoadLibraryFile takes the payload size from
// offset 4 and a name of up to 16 bytes from offset 10, which ends the header at 26.
constexpr int kEntryHeaderSize = 26;
const QString kCommon = QStringLiteral("common");

// A stored path ("{layout}\sub\x.data") as a native path found whatever its case.
QString nativeOf(const QString& stored)
{
    return ExpandToNativePath(QString(stored).replace(u'\\', u'/'));
}

// Trailing slashes go first, so "/a/b/" and "/a/b" both give "/a/". The result keeps its slash so
// that a file name can be appended directly; it is empty when there is no slash, and
// LoadCategoryCaptions then reads nothing.
QString parentFolderOf(const QString& nativeFolder)
{
    QString folder = nativeFolder;
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    const qsizetype slash = folder.lastIndexOf(u'/');
    return slash < 0 ? QString() : folder.left(slash + 1);
}

// The part behind the last "\" or "/".
QString fileNamePart(const QString& path)
{
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    // Without a separator the index is -1, so mid(0) returns the whole path.
    return path.mid(slash + 1);
}

// The dot is looked for in the file name alone, so a dot in a folder name does not cut the path:
// "a.b\c" stays whole, and "{layout}\x.data" becomes "{layout}\x".
QString withoutExtension(const QString& path)
{
    const QString name = fileNamePart(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? path : path.left(path.size() - name.size() + dot);
}

// The result includes the dot and keeps its case, which the exact ".data" test in LoadTemplates
// depends on.
QString extensionOf(const QString& path)
{
    const QString name = fileNamePart(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

// Text that is no number or is negative gives 0, and MaxListCount is the upper limit, so a damaged
// count cannot keep the loading loops running.
int cappedCount(const QByteArray& text)
{
    return std::clamp(
        IniTextToInteger(QString::fromLatin1(text), 0), 0, TTemplateCatalogue::MaxListCount);
}

// Files directly in the folder, sorted by name, hidden names left out.
QFileInfoList filesOf(const QString& folder)
{
    return QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// The caption is settled when the category is created, from what m_captions holds at that moment.
// Captions loaded later do not reach a category that already exists.
TTemplateCategoryItem* TTemplateCatalogue::findOrAdd(const QString& id)
{
    TTemplateCategoryItem* item = m_categories.Find(id);
    return item != nullptr ? item : m_categories.Add(id, CaptionOf(id));
}

void TTemplateCatalogue::clearAll()
{
    // The listener is called while the entries still exist, so that holders of plain pointers, as
    // TTemplateThumb is, can let go of them before Clear.
    if (OnCleared)
        OnCleared();
    m_categories.Clear();
}

void TTemplateCatalogue::ClearCategories()
{
    clearAll();
}

// The list section of the style file chooses the templates. Without a section, without a count or
// with "*" the pattern "*" is used; otherwise the keys 0 to count-1 each hold "name;flag", so
// "sun;0" loads sun.data as not visible. The entries store folderToken unexpanded, while
// groupFolder is the native path used for searching.
void TTemplateCatalogue::LoadTemplates(const QString& folderToken, const QString& styleFile,
    const QString& extraKey, const QString& captionsGroup, const QString& listSection)
{
    QString groupFolder = nativeOf(folderToken);
    while (groupFolder.size() > 1 && groupFolder.endsWith(u'/'))
        groupFolder.chop(1);
    // Style and captions are read ahead of clearAll, so an exception from reading them leaves the
    // previous list in place.
    const auto style = ReadIniFile(nativeOf(styleFile));
    LoadCategoryCaptions(parentFolderOf(groupFolder), captionsGroup);
    clearAll();

    std::vector<std::pair<QString, bool>> files;
    const QString countText = listSection.isEmpty()
        ? QStringLiteral("*")
        : style->text(listSection, QStringLiteral("count"), QStringLiteral("*")).trimmed();
    if (countText == QLatin1String("*")) {
        CollectFiles(QStringLiteral("*"), true, groupFolder, files);
    } else {
        const int count = cappedCount(countText.toLatin1());
        for (int i = 0; i < count; ++i) {
            const QString value = style->text(listSection, QString::number(i));
            if (value.isEmpty())
                continue;
            // A missing flag counts as visible; an entry is hidden by a flag other than "1".
            const QString flag = GetToken(2, value, u';');
            CollectFiles(GetToken(1, value, u';'), flag.isEmpty() || flag == QLatin1String("1"),
                groupFolder, files);
        }
    }

    for (const auto& [file, visible] : files) {
        // The try block is inside the loop so that one unreadable file is logged and the others
        // still load. AddTemplateFile reads its file before touching the list and so leaves no
        // half-filled entry, whereas a library that fails midway keeps the entries added so far.
        try {
            // Exactly ".data": "A.DATA" goes to the library reader, which refuses it.
            if (extensionOf(file) == QLatin1String(".data"))
                AddTemplateFile(folderToken, file, visible, extraKey);
            else
                LoadLibraryFile(file);
        } catch (const std::exception& error) {
            DebugLog(QStringLiteral("Template skipped: %1 (%2)")
                         .arg(file, QString::fromLocal8Bit(error.what())));
        }
    }
    m_categories.Sort();
}

// Turns one list entry into existing files. A bare name is looked up in groupFolder, an entry with
// a slash is taken as a path of its own, and a name with "*" is matched against the folder's
// files.
void TTemplateCatalogue::CollectFiles(const QString& entry, bool visible,
    const QString& groupFolder, std::vector<std::pair<QString, bool>>& files)
{
    QString path = QString(entry).replace(u'\\', u'/');
    if (path.isEmpty())
        return;
    if (!path.contains(u'/'))
        path = groupFolder + u'/' + path;
    path = ToNativePath(ExpandVirtualPath(path));
    // This applies to patterns too: "*" becomes "*.data", so libraries are collected only by an
    // entry that names their extension, such as "*.lib", or leaves it open, such as "*.*".
    if (!fileNamePart(path).contains(u'.'))
        path += QStringLiteral(".data");

    const QString name = fileNamePart(path);
    if (name.contains(u'*')) {
        const QString folder = FindPathIgnoringCase(path.left(path.size() - name.size()));
        // The converted expression is anchored at both ends, so "x*.data" matches "x1.data" but
        // not "ax.data".
        const QRegularExpression anchored(QRegularExpression::wildcardToRegularExpression(name),
            QRegularExpression::CaseInsensitiveOption);
        for (const QFileInfo& info : filesOf(folder)) {
            const QString suffix = info.suffix().toLower();
            if (suffix != QLatin1String("data") && suffix != QLatin1String("lib"))
                continue;
            if (!anchored.match(info.fileName()).hasMatch())
                continue;
            const QString found = info.filePath();
            // A pattern passes over files collected earlier, so with "sun;0" listed ahead of "*;1"
            // the sun template appears once and keeps its 0.
            const bool listed = std::any_of(files.begin(), files.end(), [&found](const auto& item) {
                return item.first.compare(found, Qt::CaseInsensitive) == 0;
            });
            if (!listed)
                files.emplace_back(found, visible);
        }
        return;
    }
    // A plain name that leads to no file is dropped without a message.
    const QString found = FindPathIgnoringCase(path);
    if (QFileInfo(found).isFile())
        files.emplace_back(found, visible);
}

// The stored path keeps the folder token: "{layout}\sub" and "x.data" give the FileName
// "{layout}\sub\x.data", the Stem "{layout}\sub\x" and the Name "x". LoadTemplateInfo later
// expands FileName and finds the picture through Stem.
void TTemplateCatalogue::AddTemplateFile(
    const QString& folderToken, const QString& file, bool visible, const QString& extraKey)
{
    const auto ini = ReadIniFile(file);
    TTemplateCategoryItem* item = findOrAdd(ini->text(kCommon, QStringLiteral("category")));
    TZTTemplate* entry = item->AddNew();
    entry->Category = entry->HomeCategory = item->Id;
    entry->FileName = folderToken + u'\\' + fileNamePart(file);
    entry->Stem = withoutExtension(entry->FileName);
    entry->Name = fileNamePart(entry->Stem);
    entry->InContainer = false;
    entry->Visible = visible;
    entry->FromLibrary = true;
    if (!extraKey.isEmpty())
        entry->ExtraValue = ini->text(kCommon, extraKey);
}

// One container becomes one category, whose id is the lower-case file name: "Nature.lib" gives
// "nature". The loop goes from header to header and skips the payloads, so no picture is decoded
// here.
void TTemplateCatalogue::LoadLibraryFile(const QString& file)
{
    TZTLibReader reader(file);
    const qint64 size = reader.Size();
    // Checked ahead of findOrAdd, so a file that is no library does not leave an empty category
    // behind.
    if (size < 10 || !reader.IsLibrary())
        return;
    TTemplateCategoryItem* item = findOrAdd(withoutExtension(fileNamePart(file)).toLower());
    TChunkMgr& chunks = reader.ChunkMgr();
    // A further pass needs room for a whole header; fewer than 26 bytes left at the end are
    // ignored.
    while (reader.Position() + kEntryHeaderSize <= size) {
        char header[kEntryHeaderSize];
        chunks.ReadBuffer(header, kEntryHeaderSize);
        qint32 payload = 0;
        // Copied rather than cast because the buffer has no guaranteed alignment for an integer;
        // the stored order is little-endian whatever the host uses.
        std::memcpy(&payload, header + 4, 4);
        payload = qFromLittleEndian(payload);
        const qint64 offset = reader.Position();
        // A damaged size ends the list: what follows it cannot be found any more.
        if (payload < 0 || payload > size - offset) {
            DebugLog(QStringLiteral("Library entry with a bad size ends the list: %1").arg(file));
            break;
        }
        const char* name = header + 10;
        TZTTemplate* entry = item->AddNew();
        entry->Category = entry->HomeCategory = item->Id;
        entry->FileName = file;
        // The name may fill its 16 bytes with no terminating zero, hence the bounded length. Here
        // Stem is just this name and not a path, so the picture is found through EntryOffset
        // instead.
        entry->Stem = QString::fromLatin1(name, qsizetype(strnlen(name, 16)));
        entry->InContainer = true;
        entry->EntryOffset = offset;
        entry->Visible = true;
        entry->FromLibrary = true;
        // Counted from the payload's start: with a header at 100 and a payload of 50, offset is
        // 126 and the next header is at 176. A payload of 0 still advances by the header, so the
        // loop comes to an end.
        reader.Seek(offset + payload);
    }
}

// Common part of AddFromFolder and LoadFromFolder. It takes the ".data" files in any case and
// passes over libraries, and there is no list to hide entries, so they start out visible.
void TTemplateCatalogue::addFolder(const QString& folderToken, const QString& captionsGroup,
    const QString& extraKey, bool fromLibrary, bool skipEmptyCategory)
{
    const QString folder = nativeOf(folderToken);
    LoadCategoryCaptions(parentFolderOf(folder), captionsGroup);
    for (const QFileInfo& info : filesOf(folder)) {
        if (info.suffix().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0)
            continue;
        try {
            const auto ini = ReadIniFile(info.filePath());
            const QString id = ini->text(kCommon, QStringLiteral("category"));
            // AddFromFolder leaves out templates that name no category; LoadFromFolder gathers
            // them under the empty id.
            if (id.isEmpty() && skipEmptyCategory)
                continue;
            TTemplateCategoryItem* item = findOrAdd(id);
            TZTTemplate* entry = item->AddNew();
            entry->Category = entry->HomeCategory = item->Id;
            entry->FileName = folderToken + u'\\' + info.fileName();
            entry->Stem = withoutExtension(entry->FileName);
            entry->Name = fileNamePart(entry->Stem);
            entry->Visible = true;
            entry->FromLibrary = fromLibrary;
            if (!extraKey.isEmpty())
                entry->ExtraValue = ini->text(kCommon, extraKey);
        } catch (const std::exception& error) {
            DebugLog(QStringLiteral("Template skipped: %1 (%2)")
                         .arg(info.filePath(), QString::fromLocal8Bit(error.what())));
        }
    }
    m_categories.Sort();
}

// The existing entries stay, yet OnCleared is called, so its handler must not take the call as
// proof that the list is empty. Entries added with custom set get FromLibrary false.
void TTemplateCatalogue::AddFromFolder(
    const QString& folderToken, const QString& captionsGroup, const QString& extraKey, bool custom)
{
    if (OnCleared)
        OnCleared();
    addFolder(folderToken, captionsGroup, extraKey, !custom, true);
}

void TTemplateCatalogue::LoadFromFolder(
    const QString& folder, const QString& captionsGroup, const QString& extraKey)
{
    clearAll();
    addFolder(folder, captionsGroup, extraKey, true, false);
}

// The old captions are dropped only once a new file has been read; with an empty path or no
// "format.data" they stay in force. An empty line in the list does no harm, as it has no ";" and
// matches no id.
void TTemplateCatalogue::LoadCategoryCaptions(const QString& path, const QString& group)
{
    if (path.isEmpty())
        return;
    const QString file = FindPathIgnoringCase(path + QStringLiteral("format.data"));
    if (!QFileInfo(file).isFile())
        return;
    const auto ini = ReadIniFile(file);
    const QString section = QStringLiteral("categories_") + group;
    const int count = cappedCount(ini->value(section, QStringLiteral("count")));
    m_captions.clear();
    for (int i = 0; i < count; ++i)
        m_captions.append(QString::fromUtf8(ini->value(section, QString::number(i))));
}

namespace {

// The part after the id of the category's caption line ("Nature;Natur;..."), or none.
std::optional<QString> perLanguageCaptionsOf(const QStringList& lines, const QString& id)
{
    for (const QString& line : lines) {
        // The whole first field must be the id: "a" is not the caption line of "ab".
        const qsizetype idEnd = line.indexOf(u';');
        // For the id "NATURE" the line "nature;Nature;Natur" yields "Nature;Natur", whose fields
        // are then picked by language index, starting at 0.
        if (idEnd >= 0 && QStringView(line).left(idEnd).compare(id, Qt::CaseInsensitive) == 0)
            return line.mid(idEnd + 1);
    }
    return std::nullopt;
}

} // namespace

QString TTemplateCatalogue::CaptionOf(const QString& id) const
{
    const std::optional<QString> perLanguage = perLanguageCaptionsOf(m_captions, id);
    if (!perLanguage)
        return UpperCaseCharAt(id, 1);
    // A language the line leaves out shows the first (English) caption, not a blank row.
    return LanguageText(
        *perLanguage, LanguageIndex, LanguageText(*perLanguage, 0, UpperCaseCharAt(id, 1)));
}

// An empty result means that the category has no caption line, and callers use it as that test. A
// line that ends right after "id;" still gives one empty element and counts as present.
QStringList TTemplateCatalogue::languageCaptionsOf(const QString& id) const
{
    const std::optional<QString> perLanguage = perLanguageCaptionsOf(m_captions, id);
    return perLanguage ? perLanguage->split(u';') : QStringList();
}

// Writes one line for ApplyCategoryFile to read: id, listed, fixed, caption, then optionally a
// language number and more pairs. With LanguageIndex 1, a shown name "Wald" and "Forest" given for
// language 0, the result is "nature;1;0;Wald;1;Forest;0". A category without a caption line gets
// the plain four fields.
QByteArray TTemplateCatalogue::CategoryFileLine(
    const QString& id, bool listed, bool fixed, const QString& shownCaption) const
{
    const QByteArray head
        = id.toLatin1() + ';' + (listed ? "1" : "0") + ';' + (fixed ? "1" : "0") + ';';
    if (languageCaptionsOf(id).isEmpty())
        return head + shownCaption.toUtf8();
    // The names given in each language, this one's first: a peer that reads one caption
    // reads the one shown here. Written "caption;language" pairs.
    QMap<int, QString> renamed;
    if (const TTemplateCategoryItem* item = m_categories.Find(id))
        renamed = item->Renamed;
    // shownCaption stands for the current language, so a stored name for it must not be written as
    // a second pair.
    renamed.remove(LanguageIndex);
    QByteArray pairs;
    for (auto given = renamed.cbegin(); given != renamed.cend(); ++given)
        pairs += given.value().toUtf8() + ';' + QByteArray::number(given.key()) + ';';
    // Removes the last ";"; on an empty array this has no effect.
    pairs.chop(1);
    if (shownCaption != CaptionOf(id))
        return head + shownCaption.toUtf8() + ';' + QByteArray::number(LanguageIndex)
            + (pairs.isEmpty() ? QByteArray() : ';' + pairs);
    // The shown caption is the category's own here, so just the names given in other languages are
    // written.
    if (!pairs.isEmpty())
        return head + pairs;
    // Written as older versions wrote it, which read it so; on reading, a caption that is
    // one of the category's own is taken for none given.
    return head + shownCaption.toUtf8();
}

// Categories come before templates because MoveTemplate does nothing when the target category is
// not there yet. A missing file leaves the catalogue unchanged.
void TTemplateCatalogue::ApplyCategoryFile(const QString& file)
{
    const QString path = nativeOf(file);
    if (!QFileInfo(path).isFile())
        return;
    const auto ini = ReadIniFile(path);
    const QString categories = QStringLiteral("categories");
    const int count = cappedCount(ini->value(categories, QStringLiteral("count")));
    for (int i = 0; i < count; ++i) {
        const QByteArray line = ini->value(categories, QString::number(i));
        if (line.isEmpty())
            continue;
        m_categories.ApplyLine(i, line);
        // A library category has a caption in every language: a name the person gave it in
        // one (the fifth field) is that language's; one of its own captions, as older
        // versions wrote whatever was shown, is no name given at all.
        const QString text = QString::fromUtf8(line);
        const QString id = GetToken(1, text, u';');
        const QStringList own = languageCaptionsOf(id);
        TTemplateCategoryItem* item = m_categories.Find(id);
        if (own.isEmpty() || item == nullptr)
            continue;
        const QString caption = GetToken(4, text, u';');
        // Names from an earlier call must not survive when this line no longer carries them.
        item->Renamed.clear();
        // Pairs sit in fields 4 and 5, 6 and 7, and so on. The first language field that is not a
        // number of 0 or more ends them, so "nature;1;0;Nature" gives no pair at all.
        for (int field = 4;; field += 2) {
            bool numbered = false;
            const int language = GetToken(field + 1, text, u';').toInt(&numbered);
            if (!numbered || language < 0)
                break;
            item->Renamed.insert(language, GetToken(field, text, u';'));
        }
        // A name given only in another language is not shown; the current language falls back to
        // CaptionOf. With no pairs, a caption found among the category's own is replaced by the
        // current language's, so a saved "Natur" does not stick after a change of language.
        if (!item->Renamed.isEmpty())
            item->Caption = item->Renamed.value(LanguageIndex, CaptionOf(id));
        else if (own.contains(caption))
            item->Caption = CaptionOf(id);
    }
    // Each value is "category;visible", and only a literal "0" hides the template. An entry named
    // here is marked Modified even if nothing changes. The pointer is used again after
    // MoveTemplate, which relies on the move passing on ownership of the same object.
    for (const auto& [key, value] : ini->sectionValues(QStringLiteral("templates"))) {
        TZTTemplate* entry = m_categories.FindTemplate(key);
        if (entry == nullptr)
            continue;
        const QString to = GetToken(1, value, u';');
        if (to != entry->Category)
            MoveTemplate(entry->Category, to, entry);
        entry->Visible = GetToken(2, value, u';') != QLatin1String("0");
        entry->Modified = true;
    }
}

// "$" goes to the front wherever it stands, and the others keep the catalogue's order. The result
// holds plain pointers to the categories, so it must not be used after the catalogue is cleared.
QList<TCategoryListEntry> TTemplateCatalogue::GetCategoryList() const
{
    QList<TCategoryListEntry> list;
    for (int i = 0; i < m_categories.GetCount(); ++i) {
        TTemplateCategoryItem* item = m_categories.GetItem(i);
        if (!item->Listed)
            continue;
        if (item->Id == QLatin1String("$"))
            list.prepend({item->Caption, item});
        else
            list.append({item->Caption, item});
    }
    return list;
}

// Both categories are looked up before the entry is taken out, so an unknown target cannot leave
// it without an owner. HomeCategory is not touched and still tells where the template was loaded.
void TTemplateCatalogue::MoveTemplate(
    const QString& fromId, const QString& toId, TZTTemplate* entry)
{
    TTemplateCategoryItem* from = m_categories.Find(fromId);
    TTemplateCategoryItem* to = m_categories.Find(toId);
    if (from == nullptr || to == nullptr || from == to)
        return;
    std::unique_ptr<TZTTemplate> taken = from->Remove(entry);
    // Nothing comes back if the entry is not in the source category; the move then ends with no
    // change.
    if (!taken)
        return;
    taken->Category = to->Id;
    taken->Modified = true;
    to->Add(std::move(taken));
}

QString TemplateCaption(const ini::IniFile& description, int languageIndex)
{
    return LanguageText(
        QString::fromUtf8(description.utf8Value(kCommon, QStringLiteral("captions"))),
        languageIndex, description.text(kCommon, QStringLiteral("name")));
}

// For templates with files of their own. Both the picture and the description must be readable,
// and picture is assigned last, so on false the caller's image is as it was. Exceptions end here
// and become false.
bool LoadTemplateInfo(
    TZTTemplate& entry, QSize thumbSize, bool stretch, int languageIndex, QImage& picture)
{
    try {
        QImage image
            = DecodeImageFile(nativeOf(entry.Stem + QStringLiteral(".thumb")), ImageKind::Jpeg)
                  .toImage();
        if (image.isNull())
            return false;
        // Stretching asks for exactly the given width and height, whatever the picture's
        // proportions; otherwise the decoded size is kept.
        if (stretch && thumbSize.isValid() && !thumbSize.isEmpty()) {
            Bitmap32 bitmap(image);
            ResizeBitmap32(bitmap, thumbSize.width(), thumbSize.height(), StretchFilter::Lanczos);
            image = bitmap.toImage();
        }
        const QString dataFile = nativeOf(entry.FileName);
        if (!QFileInfo(dataFile).isFile())
            return false;
        const auto ini = ReadIniFile(dataFile);
        entry.TemplateType = ini->text(kCommon, QStringLiteral("type"));
        entry.Caption = TemplateCaption(*ini, languageIndex);
        // Reset because the function can run again for the same entry, and the counts would add
        // up. Sections "1;img", "2;img" and "3;txt" give 2 and 1.
        entry.ImageSlots = 0;
        entry.TextSlots = 0;
        for (const QString& section : ini->sectionNames()) {
            if (section.contains(QLatin1String(";img")))
                ++entry.ImageSlots;
            else if (section.contains(QLatin1String(";txt")))
                ++entry.TextSlots;
        }
        if (entry.Caption.isEmpty())
            entry.Caption = fileNamePart(withoutExtension(entry.FileName));
        entry.SinglePage = ini->text(kCommon, QStringLiteral("single"), QStringLiteral("0"))
            == QLatin1String("1");
        picture = image;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Expects the EntryOffset stored by LoadLibraryFile, which points behind the entry header at the
// payload; there a chunk header comes first and then the image. The file is opened anew on each
// call, and picture changes only on success.
bool LoadLibraryThumb(const QString& file, qint64 offset, QImage& picture)
{
    try {
        TZTLibReader reader(file);
        if (offset < 0 || !reader.Seek(offset))
            return false;
        TChunkMgr& chunks = reader.ChunkMgr();
        if (!chunks.ReadChunkHeader())
            return false;
        Bitmap32 bitmap;
        chunks.ReadImage(bitmap);
        if (bitmap.empty())
            return false;
        picture = bitmap.toImage();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace albumen
