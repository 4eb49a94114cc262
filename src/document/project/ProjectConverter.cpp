/*
 * Brings older projects into the form and format the program now works with. Each of the three
 * public functions loads "project.dat" into a ProjectDat, changes its sections in memory and
 * leaves the writing to a SaveOnExit made right before the changes. UpgradeOldProject first
 * renames and re-encodes the files in the folder, because the section steps then read the new
 * ".image" and ".text" files. It answers failure with false, while ApplyCompatibilityRules and
 * ConvertProjectFormat let exceptions through to the caller.
 */
#include "document/project/ProjectConverter.h"

#include "document/objects/ObjectHelpers.h"
#include "foundation/files/FileUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/IniRoutines.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/text/CodePage.h"
#include "foundation/text/Numbers.h"
#include "foundation/text/StringFields.h"
#include "imaging/photo/ImageFileFormats.h"
#include "imaging/photo/ImageProperties.h"
#include "imaging/photo/PictureLoaders.h"
#include "imaging/text/RtfLayout.h"
#include "platform/files/FolderNames.h"
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace albumen {

namespace {

// ---- "project.dat" as an ordered list of sections ------------------------------------

// The converter reorders and renames sections, which the ini engine does not do in
// place: the file is held as a list, changed, and written whole.
struct DatSection {
    // An object's section is named "page;kind;id", as in "4;img;A7". Sections such as "common"
    // have no second field, so kind() is empty for them and the loops below pass them by.
    QString name;
    std::vector<std::pair<QString, QString>> keys;

    // Returns the position of the first key that matches in any case, or -1. The other methods
    // build on it, so they all treat keys alike.
    qsizetype find(const QString& key) const
    {
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i].first.compare(key, Qt::CaseInsensitive) == 0)
                return qsizetype(i);
        return -1;
    }
    bool has(const QString& key) const { return find(key) >= 0; }
    // The default is for a missing key; a key with an empty value returns the empty value.
    QString value(const QString& key, const QString& defaultValue = {}) const
    {
        const qsizetype i = find(key);
        return i < 0 ? defaultValue : keys[size_t(i)].second;
    }
    // An existing key keeps its place and spelling and gets the new value; a new one goes to the
    // end.
    void set(const QString& key, const QString& value)
    {
        const qsizetype i = find(key);
        if (i < 0)
            keys.emplace_back(key, value);
        else
            keys[size_t(i)].second = value;
    }
    void remove(const QString& key)
    {
        const qsizetype i = find(key);
        if (i >= 0)
            keys.erase(keys.begin() + i);
    }

    // These are cut from the name at each call, so renaming a section changes what they return.
    // Page and kind come in lower case for plain comparison, while the id keeps its case because
    // file names are built from it.
    QString page() const { return GetToken(1, name, u';').toLower(); }
    QString kind() const { return GetToken(2, name, u';').toLower(); }
    QString id() const { return GetToken(3, name, u';'); }
};

struct ProjectDat {
    QString fileName;
    // Taken over from the file by load() and handed back by save(), so the rewritten file keeps
    // its encoding.
    ini::IniEncoding encoding = ini::IniEncoding::Ansi;
    std::vector<DatSection> sections;

    // Throws when the file cannot be read. The callers make their SaveOnExit after this call, so a
    // failed load cannot write an empty list over the project. Sections are added to the list, so
    // one object is meant for one load.
    void load(const QString& file)
    {
        fileName = file;
        ini::IniFile ini(AnsiIniCodePage());
        if (ini.load(file) != ini::IniLoadResult::Loaded)
            throw std::runtime_error(QStringLiteral("Cannot read \"%1\"").arg(file).toStdString());
        encoding = ini.encoding();
        for (const QString& name : ini.sectionNames()) {
            DatSection section{name, {}};
            for (auto& [key, value] : ini.sectionValues(name))
                section.keys.emplace_back(key, value);
            sections.push_back(std::move(section));
        }
    }

    // Builds a new ini file from the list, so the order of the list becomes the order in the file.
    // A section left without keys is not written.
    void save() const
    {
        ini::IniFile ini(AnsiIniCodePage());
        ini.setEncoding(encoding);
        for (const DatSection& section : sections)
            for (const auto& [key, value] : section.keys)
                ini.setText(section.name, key, value);
        if (!ini.save(fileName))
            throw std::runtime_error(
                QStringLiteral("Cannot write \"%1\"").arg(fileName).toStdString());
    }

    // The pointer leads into the vector and holds only until sections are added, removed or
    // reordered.
    DatSection* section(const QString& name)
    {
        for (DatSection& s : sections)
            if (s.name.compare(name, Qt::CaseInsensitive) == 0)
                return &s;
        return nullptr;
    }
    QString value(const QString& name, const QString& key, const QString& defaultValue = {})
    {
        const DatSection* s = section(name);
        return s ? s->value(key, defaultValue) : defaultValue;
    }
};

// Writes the file back when the step ends, also when it ends by an exception.
class SaveOnExit {
public:
    // Keeps a reference, so the ProjectDat has to be declared before this object and outlive it.
    explicit SaveOnExit(const ProjectDat& dat) : m_dat(dat) {}
    // May throw, so that a failed write at a normal end reaches the caller as an error. During the
    // unwinding of another exception a second one would end the program, and the failure is just
    // logged.
    ~SaveOnExit() noexcept(false)
    {
        if (std::uncaught_exceptions() == m_exceptions) {
            m_dat.save();
            return;
        }
        try {
            m_dat.save();
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("Convert: ") + QString::fromStdString(e.what()));
        }
    }
    SaveOnExit(const SaveOnExit&) = delete;
    SaveOnExit& operator=(const SaveOnExit&) = delete;

private:
    const ProjectDat& m_dat;
    // The count when the object was made is the measure, not zero: the object may itself be
    // created while some other exception is under way.
    int m_exceptions = std::uncaught_exceptions();
};

// ---- positions ------------------------------------------------------------------------

struct Position {
    // The point x, y is the centre of the rectangle, as coveringPosition shows.
    double x = 0, y = 0, width = 0, height = 0, rotation = 0;
};

// Fields that are missing count as 0, so an empty text gives a position of zeros.
Position readPosition(const QString& text)
{
    return {GetTokenFloat(1, text, u';', 0), GetTokenFloat(2, text, u';', 0),
        GetTokenFloat(3, text, u';', 0), GetTokenFloat(4, text, u';', 0),
        GetTokenFloat(5, text, u';', 0)};
}

QString positionText(const Position& p)
{
    return QStringList{FloatToFixed(p.x, 3), FloatToFixed(p.y, 3), FloatToFixed(p.width, 3),
        FloatToFixed(p.height, 3), FloatToFixed(p.rotation, 3)}
        .join(u';');
}

// A rectangle of the given size that covers it whole, centred.
QString coveringPosition(double width, double height)
{
    // A size of 210 by 297 gives "105.000;148.500;210.000;297.000;0.000".
    return positionText({width / 2, height / 2, width, height, 0});
}

// ---- the upgrade's steps --------------------------------------------------------------

// The size of a product format's cover, read from its "format.data" when first needed.
class CoverSize {
public:
    CoverSize(QString product, QString format)
        : m_product(std::move(product)),
          m_format(std::move(format))
    {
    }
    double width() { return size().first; }
    double height() { return size().second; }

private:
    std::pair<double, double> size()
    {
        // The file is read at the first question and the result kept. A project with neither a
        // cover background nor a spine text does not touch it.
        if (!m_size) {
            ini::IniFile data(AnsiIniCodePage());
            data.load(ExpandToNativePath(QStringLiteral("{libroot}\\") + m_product + u'\\'
                + m_format + QStringLiteral("\\format.data")));
            m_size = std::pair(
                TextToFloat(data.text(QStringLiteral("cover"), QStringLiteral("width"))),
                TextToFloat(data.text(QStringLiteral("cover"), QStringLiteral("height"))));
        }
        return *m_size;
    }
    QString m_product, m_format;
    std::optional<std::pair<double, double>> m_size;
};

void writeUtf16File(const QString& fileName, const QString& text)
{
    WideStringToFile(fileName, text);
}

// Step 1: pictures, previews and texts of the folder get their current names and form.
void upgradeFiles(const QString& folder)
{
    const QDir dir(folder);
    // The list of names is complete before the loop starts, so deleting and renaming files on the
    // way does not disturb it.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString path = dir.filePath(name);
        if (name.startsWith(QLatin1String("l_"), Qt::CaseInsensitive)) {
            if (!RemoveFile(path))
                throw std::runtime_error(
                    QStringLiteral("Cannot delete \"%1\"").arg(path).toStdString());
        } else if (name.startsWith(QLatin1String("h_"), Qt::CaseInsensitive)) {
            // The prefix and the last extension go: "h_A7.jpg" becomes "A7.image", the name under
            // which writeImageSettings looks for the picture.
            const QString target = dir.filePath(
                QFileInfo(name.mid(2)).completeBaseName() + QStringLiteral(".image"));
            // A leftover file of that name belongs to no one: the picture takes its place.
            if (!MoveFileOverwrite(path, target))
                throw std::runtime_error(
                    QStringLiteral("Cannot rename \"%1\"").arg(path).toStdString());
        } else if (QFileInfo(name).suffix().compare(QLatin1String("text"), Qt::CaseInsensitive)
            == 0) {
            const QByteArray bytes = FileToString(path);
            // A file that is already Unicode would be garbled by a second conversion.
            if (bytes.startsWith("\xFF\xFE"))
                continue;
            writeUtf16File(path, FromAnsi(bytes));
        }
    }
}

// Step 3: a spine text moves behind the page-0 sections that follow it.
void moveSpineSections(std::vector<DatSection>& sections)
{
    // Swapping with the next neighbour as the index advances carries the spine along: spine, A, B
    // becomes A, spine, B and then A, B, spine, as long as the neighbours are on page 0. The size
    // is made signed before 2 is taken off, so a list of one section or none skips the loop
    // instead of wrapping round.
    for (qsizetype i = 0; i < qsizetype(sections.size()) - 2; ++i) {
        const DatSection& s = sections[size_t(i)];
        if (s.name.startsWith(QLatin1String("0;txt"), Qt::CaseInsensitive)
            && s.value(QStringLiteral("type")).compare(QLatin1String("spine"), Qt::CaseInsensitive)
                == 0
            && sections[size_t(i + 1)].name.startsWith(QLatin1String("0;")))
            std::swap(sections[size_t(i)], sections[size_t(i + 1)]);
    }
}

// The orientation of the old quarter turns (clockwise), as in the orientation table.
QString orientationOfTurns(int turns)
{
    // Turns outside 0 to 3 count as none and give "0123"; one turn gives "3012".
    static const char* const orientations[4] = {"0123", "3012", "2301", "1230"};
    return QLatin1String(orientations[turns >= 0 && turns < 4 ? turns : 0]);
}

// "<id>.image" holds a JPEG, or whatever picture the old version kept: the decoders are
// asked by content when the JPEG header reader finds none.
QSize convertedPictureSize(const QString& fileName)
{
    // The answer is text such as "3000x2000". Without an "x" behind at least one character it is
    // taken as "no JPEG" and the decoders are asked.
    const QString jpeg = GetJpegSize(fileName);
    const qsizetype x = jpeg.indexOf(u'x');
    if (x > 0)
        return QSize(jpeg.left(x).toInt(), jpeg.mid(x + 1).toInt());
    const QSize size = ImageSizeOfFile(fileName);
    // An invalid QSize holds -1 in both directions; 0 by 0 is stored instead when no decoder knows
    // the picture.
    return size.isValid() ? size : QSize(0, 0);
}

// Step 4d: the image settings of an old image section, written into "<id>.flt".
void writeImageSettings(const QString& folder, const QString& id, const DatSection& section)
{
    // Begins with a copy of the default settings, so whatever the old section does not mention has
    // a defined value. It reads "alignment", "filter" and "clip", and therefore has to run before
    // upgradeSections removes them.
    TFBImageProperties properties;
    CloneImageProperties(properties, DefaultImageProperties());
    const QString alignment = section.value(QStringLiteral("alignment"));
    // An alignment of "1;1" means fit the whole picture and turn it by one quarter.
    properties.FitWhole = GetToken(1, alignment, u';') == QLatin1String("1");
    properties.Orientation = orientationOfTurns(GetToken(2, alignment, u';').toInt());
    const QString filter = section.value(QStringLiteral("filter"));
    properties.Brightness = GetToken(1, filter, u';').toInt();
    properties.Contrast = GetToken(2, filter, u';').toInt();
    const QString clip = section.value(QStringLiteral("clip"));
    properties.CropRect = TRect{GetToken(1, clip, u';').toInt(), GetToken(2, clip, u';').toInt(),
        GetToken(3, clip, u';').toInt(), GetToken(4, clip, u';').toInt()};
    // The id in the section and the file on disk may differ in case, so the path is looked up
    // without regard to it.
    const QSize size = convertedPictureSize(
        FindPathIgnoringCase(QDir(folder).filePath(id + QStringLiteral(".image"))));
    properties.SourceWidth = size.width();
    properties.SourceHeight = size.height();
    // Orientations that begin with 1 or 3 are the odd quarter turns, where width and height change
    // places: 3000 by 2000 with "3012" becomes 2000 by 3000.
    const bool turned
        = properties.Orientation.startsWith(u'1') || properties.Orientation.startsWith(u'3');
    properties.OrientedWidth = turned ? size.height() : size.width();
    properties.OrientedHeight = turned ? size.width() : size.height();
    const QString target = QDir(folder).filePath(id + QStringLiteral(".flt"));
    if (!WriteImagePropertiesFile(target, properties))
        throw std::runtime_error(QStringLiteral("Cannot write \"%1\"").arg(target).toStdString());
}

// The old files keep colours as numbers with red in the low byte.
QColor colorOf(const QString& text)
{
    // A leading "$" or "#" marks a hexadecimal number, anything else is read as decimal. 255 gives
    // pure red and 16711680 pure blue; a text that is no number gives 0, which is black.
    const QString t = text.trimmed();
    TColor color = 0;
    if (t.startsWith(u'$') || t.startsWith(u'#'))
        color = HexToColor(t, 0);
    else
        color = TColor(t.toLongLong());
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

// Step 4e: the old spine file "font;style;alignment;colour;text" becomes RTF.
void convertSpineText(const QString& fileName)
{
    // Can read the file as wide text because upgradeFiles has already converted it from the ANSI
    // code page.
    const QString content = FileToWideString(fileName);
    // The text is everything after the fourth ";": spine texts may hold ";" themselves.
    qsizetype start = 0;
    // For "Arial;0;1;255;A; B" the search stops behind the fourth ";" and the text is "A; B". With
    // fewer separators start stays at -1, which ends the loop and leaves the text empty.
    for (int n = 0; n < 4 && start >= 0; ++n) {
        start = content.indexOf(u';', start);
        if (start >= 0)
            ++start;
    }
    const QString text = start < 0 ? QString() : content.mid(start);
    const QString alignment = GetToken(3, content, u';');
    QByteArray rtf;
    PlainTextToRtf(text, GetToken(1, content, u';'), 14, rtf, false,
        alignment.isEmpty() ? 1 : alignment.toInt(), colorOf(GetToken(4, content, u';')),
        GetToken(2, content, u';').toInt());
    // Each byte of the RTF becomes one UTF-16 character, so the file stays wide text like the
    // others.
    writeUtf16File(fileName, QString::fromLatin1(rtf));
}

// The folder part of a stored name, up to its last separator ("\\" or "/").
QString folderPart(const QString& name)
{
    // The later of the two separators counts, and the separator itself is kept: "{cover}\blue"
    // gives "{cover}\". Without a separator cut is -1 and the result is empty.
    const qsizetype cut = std::max(name.lastIndexOf(u'\\'), name.lastIndexOf(u'/'));
    return name.left(cut + 1);
}

bool isSinglePage(int page, int pages)
{
    // The cover is page 0, and the inner pages run from 3 to pages + 2. With 20 pages the numbers
    // 0, 3 and 22 stand alone, and the pages between them pair up, even on the left and odd on the
    // right.
    return page == 0 || page == 3 || page == pages + 2;
}

// Goes through the sections once in list order and numbers the objects on the way. The order in
// the file therefore decides the "index" values, and the sections of a page have to stand
// together, the left page before the right.
void upgradeSections(const QString& folder, ProjectDat& dat)
{
    const QString product
        = dat.value(QStringLiteral("common"), QStringLiteral("product"), QStringLiteral("00"));
    const QString format = dat.value(QStringLiteral("common"), QStringLiteral("format"));
    const int pages = dat.value(QStringLiteral("common"), QStringLiteral("pages")).toInt();
    CoverSize cover(product, format);

    // Has to come before the numbering, so that the spine text gets a higher index than the page-0
    // objects it moves behind.
    moveSpineSections(dat.sections);

    // Starts without a value, so the first object section counts as a new page even when its page
    // field is empty.
    std::optional<QString> previousPage;
    int backgroundIndex = 0;
    int nextIndex = 1;
    for (DatSection& section : dat.sections) {
        const QString kind = section.kind();
        if (kind.isEmpty())
            continue;
        const QString pageField = section.page();
        const int page = pageField.toInt();
        // The two pages of a pair share one run of numbers: backgrounds take 0 on the left and 1
        // on the right, other objects start at 2. If page 4 has two images they get 2 and 3, and
        // the first image on page 5 goes on with 4, because nextIndex is not reset for odd pages.
        // A single page has one background, so its objects start at 1.
        if (previousPage != pageField) {
            if (isSinglePage(page, pages)) {
                backgroundIndex = 0;
                nextIndex = 1;
            } else if (page % 2 == 0) {
                backgroundIndex = 0;
                nextIndex = 2;
            } else {
                backgroundIndex = 1;
            }
            previousPage = pageField;
        }
        for (const char* key : {"id", "frame", "locked"})
            section.remove(QLatin1String(key));

        Position position = readPosition(section.value(QStringLiteral("position")));
        if (kind == QLatin1String("bgd")) {
            // The cover's background drops its stored position and fills the cover. On other pages
            // the centre moves by 3 and the size grows by 6: "100;150;200;300;0" becomes
            // "103.000;153.000;206.000;306.000;0.000", which keeps the left and top edges at 0.
            if (page == 0) {
                section.set(
                    QStringLiteral("position"), coveringPosition(cover.width(), cover.height()));
            } else {
                position.x += 3;
                position.y += 3;
                position.width += 6;
                position.height += 6;
                section.set(QStringLiteral("position"), positionText(position));
            }
            section.set(QStringLiteral("index"), QString::number(backgroundIndex));
        } else if (kind == QLatin1String("img")) {
            section.set(QStringLiteral("type"), QStringLiteral("image"));
            // The same shift of 3 as for the backgrounds keeps the image in its place relative to
            // the page's centre. Objects on the cover stay where they are.
            if (page != 0) {
                position.x += 3;
                position.y += 3;
                section.set(QStringLiteral("position"), positionText(position));
            }
            section.set(QStringLiteral("index"), QString::number(nextIndex++));
            const QString data = section.value(QStringLiteral("data"));
            const QString id = section.id();
            // The id becomes part of file names, so it is checked first. An image section without
            // data is an empty frame, for which there are no settings to write.
            if (!data.isEmpty() && IsValidObjectId(id)) {
                // The old value lives on as "source" before "data" is pointed to the project's own
                // copy under {home}.
                section.set(QStringLiteral("source"), data);
                section.set(QStringLiteral("data"), QStringLiteral("{home}\\") + id.toLower());
                writeImageSettings(folder, id, section);
            } else if (!data.isEmpty()) {
                DebugLog(QStringLiteral("Upgrade: image id not usable as a file name: ") + id);
            }
            for (const char* key : {"clip", "filter", "alignment"})
                section.remove(QLatin1String(key));
        } else if (kind == QLatin1String("txt")) {
            section.set(QStringLiteral("index"), QString::number(nextIndex++));
            // Asked before "type" is overwritten below, after which a spine text could no longer
            // be told from the rest.
            const bool spine = section.value(QStringLiteral("type"))
                                   .compare(QLatin1String("spine"), Qt::CaseInsensitive)
                == 0;
            if (!spine) {
                section.set(QStringLiteral("type"), QStringLiteral("rtf"));
                if (page != 0) {
                    position.x += 3;
                    position.y += 3;
                    section.set(QStringLiteral("position"), positionText(position));
                }
            } else {
                // From here on kind() answers "spi", the kind ConvertProjectFormat looks for. The
                // local "kind" was read earlier and still says "txt", and the id in the third
                // field does not change.
                section.name.replace(QLatin1String(";txt;"), QLatin1String(";spi;"));
                section.remove(QStringLiteral("alignment"));
                section.set(QStringLiteral("type"), QStringLiteral("none"));
                // The old height becomes the width, the cover's height becomes the height, and the
                // rotation is dropped. "210;150;200;8;90" on a cover 297 high becomes
                // "210.000;150.000;8.000;297.000;0.000".
                section.set(QStringLiteral("position"),
                    positionText({position.x, position.y, position.height, cover.height(), 0}));
                section.set(QStringLiteral("color"), QStringLiteral("#FF808080"));
                const QString id = section.id();
                if (!section.value(QStringLiteral("data")).isEmpty() && IsValidObjectId(id)) {
                    const QString file
                        = FindPathIgnoringCase(QDir(folder).filePath(id + QStringLiteral(".text")));
                    if (QFileInfo::exists(file))
                        convertSpineText(file);
                }
            }
            section.remove(QStringLiteral("multiline"));
        }
    }
}

} // namespace

// The order is fixed: the files first, then the sections that refer to them. Changes already made
// to the files are not taken back when a later step fails.
bool UpgradeOldProject(const QString& folder)
{
    try {
        upgradeFiles(folder);
        ProjectDat dat;
        dat.load(QDir(folder).filePath(QStringLiteral("project.dat")));
        // Destroyed inside the try block, after the return value is set: if writing fails there,
        // the exception is caught below and the answer becomes false after all.
        SaveOnExit save(dat);
        upgradeSections(folder, dat);
        return true;
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("UpgradeOldProject: ") + QString::fromStdString(e.what()));
        return false;
    }
}

// A rule reads "key;search;replacement". With "data;{cover};{_cover}" a value "{cover}\blue"
// becomes "{_cover}\blue". Without rules the project is neither read nor written.
void ApplyCompatibilityRules(const QString& projectFile)
{
    QStringList rules;
    ReadConfigList(QStringLiteral("compatibility"), rules);
    if (rules.isEmpty())
        return;
    ProjectDat dat;
    dat.load(projectFile);
    SaveOnExit save(dat);
    for (DatSection& section : dat.sections) {
        const QString kind = section.kind();
        if (kind != QLatin1String("bgd") && kind != QLatin1String("img")
            && kind != QLatin1String("txt"))
            continue;
        // The rules work one after the other on the same section, so a later rule sees what an
        // earlier one has made of the value.
        for (const QString& rule : rules) {
            const QString key = GetToken(1, rule, u';');
            const QString search = GetToken(2, rule, u';');
            // An empty search text matches nowhere; a key the section lacks stays absent.
            if (key.isEmpty() || search.isEmpty() || !section.has(key))
                continue;
            QString value = section.value(key);
            // Replaces each occurrence in any case. An empty third field removes the text that was
            // found.
            value.replace(search, GetToken(3, rule, u';'), Qt::CaseInsensitive);
            section.set(key, value);
        }
    }
}

// Moves a project to another format of the same product, if the configuration has a section for
// it: product "01" with format "20" looks for "convert_01_20". Without a "dst_id" there the file
// stays as it is. Backgrounds and spine are fitted to the new sizes; images and other texts keep
// their positions.
void ConvertProjectFormat(const QString& projectFile)
{
    ProjectDat dat;
    dat.load(projectFile);
    const QString product = dat.value(QStringLiteral("common"), QStringLiteral("product"));
    const QString format = dat.value(QStringLiteral("common"), QStringLiteral("format"));
    const QString conversion = QStringLiteral("convert_") + product + u'_' + format;
    const QString target = ReadConfigValue(QStringLiteral("dst_id"), conversion);
    if (target.isEmpty())
        return;
    SaveOnExit save(dat);

    const QString library = QStringLiteral("{libroot}\\") + product + u'\\' + target;
    // The stored names begin with these tokens, so both must point to the target format's library
    // before the loop asks whether a background exists there. They are not set back at the end.
    RegisterVirtualPath(
        QStringLiteral("cover"), ExpandVirtualPath(library + QStringLiteral("\\cover")));
    RegisterVirtualPath(
        QStringLiteral("background"), ExpandVirtualPath(library + QStringLiteral("\\background")));
    if (DatSection* common = dat.section(QStringLiteral("common")))
        common->set(QStringLiteral("format"), target);

    auto size = [&](const char* key) {
        return TextToFloat(ReadConfigValue(QLatin1String(key), conversion));
    };
    const double coverWidth = size("dst_cover_w");
    const double coverHeight = size("dst_cover_h");
    const double pageWidth = size("dst_page_w");
    const double pageHeight = size("dst_page_h");
    for (DatSection& section : dat.sections) {
        const QString kind = section.kind();
        if (kind == QLatin1String("bgd")) {
            const bool cover = section.page() == QLatin1String("0");
            section.set(QStringLiteral("position"),
                cover ? coveringPosition(coverWidth, coverHeight)
                      : coveringPosition(pageWidth, pageHeight));
            const QString data = section.value(QStringLiteral("data"));
            // The stored name has no extension; the library item exists when its ".data" file
            // does. Other background types and empty names are left alone.
            if (section.value(QStringLiteral("type")) == QLatin1String("lib") && !data.isEmpty()
                && !QFileInfo::exists(ExpandToNativePath(data + QStringLiteral(".data")))) {
                // Turns the folder into a setting's name: "{cover}\blue" gives "{cover}\", without
                // the marks "cover", and the replacement is read from "default_cover".
                const QString folder = RemoveChars(folderPart(data), QStringLiteral("\\{}"));
                section.set(QStringLiteral("data"),
                    ReadConfigValue(QStringLiteral("default_") + folder, conversion));
            }
        } else if (kind == QLatin1String("spi")) {
            // The spine goes to the middle of the new cover at its full height, with 0 written as
            // its width.
            section.set(QStringLiteral("position"),
                positionText({coverWidth / 2, coverHeight / 2, 0, coverHeight, 0}));
        }
    }
}

} // namespace albumen
