// Picture bytes from outside the program reach a decoder through one door (decodeImage and
// the picture file reading beside it), which holds every picture to the same rules. A QImage
// or QPixmap made from a person's file or from the clipboard elsewhere decodes with no rule at
// all: a few bytes of GIF can claim gigabytes. This test reads the sources and names every
// such place outside the door.

#include "TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace albumen::test {
namespace {

// The door itself: our decoders, Qt's readers behind the rules, and the file reading.
bool insideTheDoor(const QString& relative)
{
    return relative.startsWith(QLatin1String("src/platform/bitmap/"))
        || relative == QLatin1String("src/imaging/photo/ImageFileFormats.cpp");
}

// Places outside the door that may name a decoder, each with its reason.
struct Allowed {
    const char* file;
    const char* text; // a piece of the line
    const char* reason;
};
const Allowed AllowedPlaces[] = {
    {"src/foundation/files/ChunkMgr.cpp", "QImageReader",
        "reads only the size a stored picture's header claims, to refuse it before "
        "decodeImage decodes it"},
    {"src/document/pages/FBDoublePage.cpp", "image.load(cached, \"BMP\")",
        "the page's cached picture, a BMP this program wrote itself"},
    {"src/imaging/photo/ClipboardPicture.cpp", "mime->imageData()",
        "a picture this program put on the clipboard itself, decoded by us already"},
};

QString withoutComments(QString text)
{
    static const QRegularExpression block(
        QStringLiteral(R"(/\*.*?\*/)"), QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression line(QStringLiteral(R"(//[^\n]*)"));
    // Blocks keep their line breaks, so that line numbers stay right.
    QString kept;
    qsizetype at = 0;
    for (auto it = block.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        kept += text.mid(at, m.capturedStart() - at);
        kept += QString(m.captured().count(u'\n'), u'\n');
        at = m.capturedEnd();
    }
    kept += text.mid(at);
    return kept.replace(line, QString());
}

QByteArray readSource(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Names declared as pictures in a source and its header: `picture.load(file)` decodes, an
// ini file's `file.load(name)` does not.
QSet<QString> pictureNames(const QString& text)
{
    static const QRegularExpression declared(
        QStringLiteral(R"(\b(?:QImage|QPixmap|QBitmap)\s+(\w+)\s*[;({=])"));
    QSet<QString> names;
    for (auto it = declared.globalMatch(text); it.hasNext();)
        names.insert(it.next().captured(1));
    return names;
}

// The lines of one source that decode picture bytes, as "file:line: text"; `pictures` are
// the names its header declares as pictures.
QStringList decodesIn(const QString& relative, const QString& source,
    const QSet<QString>& headerPictures, QStringList* allowedSeen)
{
    // A picture made from a file name: its one argument names a file, a path or a name, or
    // is a text or the expansion of one. Our own resources (":/...") are built in.
    static const QRegularExpression fromFile(QStringLiteral(
        R"(\b(?:QImage|QPixmap|QBitmap|QIcon|QMovie)(?:\s+\w+)?\s*\(\s*)"
        R"((?:(?:\w+(?:\.|->))*\w*(?:[Ff]ile|[Pp]ath|[Nn]ame)\w*(?:\(\))?|"(?!:/)[^"]*"|)"
        R"(QStringLiteral\("(?!:/)[^"]*"\)|(?:ExpandToNativePath|GetLocalizedDataFile)\(.*\)))"
        R"(\s*(?:,\s*"\w+")?\s*\))"));
    static const QRegularExpression decoders(
        QStringLiteral(R"(\bQImageReader\b|\bQMovie\b|\bloadFromData\s*\()"
                       R"(|\b(?:QImage|QPixmap|QBitmap)::fromData\s*\()"
                       R"(|[cC]lipboard\w*(?:\(\))?\s*->\s*(?:image|pixmap)\s*\()"
                       R"(|\bimageData\s*\(\s*\))"));
    static const QRegularExpression loadCall(
        QStringLiteral(R"(\b(\w+)\s*(?:\.|->)\s*load\s*\(\s*[^)\s])"));
    const QString text = withoutComments(source);
    const QSet<QString> pictures = pictureNames(text) + headerPictures;
    QStringList found;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        bool decodes = fromFile.match(line).hasMatch() || decoders.match(line).hasMatch();
        for (auto calls = loadCall.globalMatch(line); calls.hasNext() && !decodes;)
            decodes = pictures.contains(calls.next().captured(1));
        if (!decodes)
            continue;
        bool allowed = false;
        for (const Allowed& place : AllowedPlaces)
            if (relative == QLatin1String(place.file) && line.contains(QLatin1String(place.text))) {
                allowed = true;
                if (allowedSeen)
                    *allowedSeen << QLatin1String(place.file) + u' ' + QLatin1String(place.text);
            }
        if (!allowed)
            found << QStringLiteral("%1:%2: %3").arg(relative).arg(i + 1).arg(line.trimmed());
    }
    return found;
}

QStringList decodesOutsideTheDoor(QStringList* allowedSeen)
{
    const QString root = sourceDir();
    QStringList found;
    QDirIterator it(root + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
        QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        const QString relative = name.mid(root.size() + 1);
        if (insideTheDoor(relative))
            continue;
        QSet<QString> headerPictures;
        if (name.endsWith(QLatin1String(".cpp")))
            headerPictures = pictureNames(withoutComments(
                QString::fromUtf8(readSource(name.left(name.size() - 4) + QStringLiteral(".h")))));
        found << decodesIn(
            relative, QString::fromUtf8(readSource(name)), headerPictures, allowedSeen);
    }
    return found;
}

TEST(PictureDoor, NoCodeOutsideTheDoorDecodesPictureBytes)
{
    QStringList allowedSeen;
    const QStringList found = decodesOutsideTheDoor(&allowedSeen);
    EXPECT_TRUE(found.isEmpty()) << "decoded outside the door:\n"
                                 << found.join(u'\n').toStdString();
    // A place that no longer decodes leaves the list, so that the list stays short.
    for (const Allowed& place : AllowedPlaces)
        EXPECT_TRUE(
            allowedSeen.contains(QLatin1String(place.file) + u' ' + QLatin1String(place.text)))
            << "no longer found: " << place.file << ": " << place.text;
}

// The scan finds each way a picture is decoded, and passes what only looks alike.
TEST(PictureDoor, TheScanTellsDecodesFromLookalikes)
{
    const struct {
        const char* source;
        bool decodes;
    } cases[] = {
        {"QImage image(file);", true},
        {"QImage picture(GetLocalizedDataFile(file));", true},
        {"const QPixmap picture(path);", true},
        {"QImage picture(file, \"JPEG\");", true},
        {"Image->setPixmap(QPixmap(ExpandToNativePath(QStringLiteral(\"{data}\\\\a.jpg\"))));",
            true},
        {"const QImage image = QGuiApplication::clipboard()->image();", true},
        {"const QImage image = clipboard->image();", true},
        {"if (picture.loadFromData(bytes))", true},
        {"QImageReader reader(&buffer, \"png\");", true},
        {"return qvariant_cast<QImage>(mime->imageData());", true},
        {"QImage picture;\nif (picture.load(name))", true},
        {"return QImage(QStringLiteral(\":/foundation/PB_WAITANI\"));", false},
        {"QImage image(width, height, QImage::Format_ARGB32);", false},
        {"QPixmap pixmap(size);", false},
        {"a->setIcon(QIcon(QPixmap::fromImage(image)));", false},
        {"QGuiApplication::clipboard()->setImage(image);", false},
        {"TIniFile project;\nif (project.load(descriptionFile) != Loaded)", false},
        {"if (stop.load())", false},
        {"// QImage image(file); said in a comment", false},
        {"/* QImage image(file);\n */ int x;", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            decodesIn(QStringLiteral("src/a/Case.cpp"), QString::fromUtf8(c.source), {}, nullptr)
                .size(),
            c.decodes ? 1 : 0)
            << c.source;
}

// The sources that read picture files from outside: each opens a file once as a PictureSource
// and reads it through that descriptor only.
const char* const PictureFileReaders[] = {
    "src/platform/bitmap/",
    "src/imaging/photo/ImageFileFormats.cpp",
    "src/imaging/photo/PictureLoaders.cpp",
    "src/imaging/photo/ExifDate.cpp",
    "src/imaging/photo/ZTImageTools.cpp",
    "src/shell/photos/ThumbListModel.cpp",
};

// The lines of one source that open or read a file by its name rather than through its
// picture source: a QFile or a stream on a name, a system open, libtiff's own open, Qt's
// reader on a name.
QStringList readsByNameIn(const QString& relative, const QString& source)
{
    static const QRegularExpression byName(QStringLiteral(
        R"(\bQFile\b\s*(?:\w+\s*)?[({]|\bQFile::(?:copy|open)\b|(?:^|[^\w:.>])(?:::)?open\s*\()"
        R"(|\bfopen\s*\(|\bstd::ifstream\b|\bTIFFOpen\s*\(|\bTIFFFdOpen\s*\()"
        R"(|\bQImageReader\s*(?:\w+\s*)?\(\s*[^&)\s])"));
    QStringList found;
    const QStringList lines = withoutComments(source).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!byName.match(lines[i]).hasMatch())
            continue;
        // The one place a picture file is opened.
        if (relative == QLatin1String("src/platform/bitmap/PictureSource.cpp")
            && lines[i].contains(QLatin1String("O_NONBLOCK")))
            continue;
        // The program's own compiled-in pictures, which are no files.
        if (relative == QLatin1String("src/platform/bitmap/PictureSource.cpp")
            && lines[i].contains(QLatin1String("QFile resource(")))
            continue;
        found << QStringLiteral("%1:%2: %3").arg(relative).arg(i + 1).arg(lines[i].trimmed());
    }
    return found;
}

TEST(PictureDoor, PictureFilesAreReadOnlyThroughTheirOneSource)
{
    const QString root = sourceDir();
    QStringList found;
    int sources = 0;
    QDirIterator it(root + QStringLiteral("/src"), {QStringLiteral("*.cpp")}, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        const QString relative = name.mid(root.size() + 1);
        bool reader = false;
        for (const char* prefix : PictureFileReaders)
            reader = reader || relative.startsWith(QLatin1String(prefix));
        if (!reader)
            continue;
        ++sources;
        found << readsByNameIn(relative, QString::fromUtf8(readSource(name)));
    }
    EXPECT_GT(sources, 10);
    EXPECT_TRUE(found.isEmpty()) << "a picture file read by its name:\n"
                                 << found.join(u'\n').toStdString();
}

TEST(PictureDoor, TheReadByNameScanTellsReadsFromLookalikes)
{
    const struct {
        const char* source;
        bool readsByName;
    } cases[] = {
        {"QFile file(fileName);", true},
        {"if (!QFile(fileName).open(QIODevice::ReadOnly))", true},
        {"const int fd = ::open(name, O_RDONLY);", true},
        {"FILE* f = fopen(name, \"rb\");", true},
        {"TIFF* tiff = TIFFOpen(name, \"r\");", true},
        {"QImageReader reader(fileName);", true},
        {"QImageReader reader(fileName, \"png\");", true},
        {"QImageReader reader(&device, qtFormat);", false},
        {"file.open(QIODevice::ReadOnly);", false},
        {"return QIODevice::open(QIODevice::ReadOnly);", false},
        {"const QByteArray native = QFile::encodeName(fileName);", false},
        {"const QString name = QFileInfo(fileName).fileName();", false},
        {"// QFile file(fileName); said in a comment", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            readsByNameIn(QStringLiteral("src/a/Case.cpp"), QString::fromUtf8(c.source)).size(),
            c.readsByName ? 1 : 0)
            << c.source;
}

} // namespace
} // namespace albumen::test
