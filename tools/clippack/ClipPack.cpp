// albumen-clippack <payload file> <drawing.svg>
// Writes the drawing as a clip-art record and keeps what follows its 26-byte header: the
// payload albumen-libpack stores as a "CLP " entry of a clip-art library.
// albumen-clippack --record <file.clp> <drawing.svg>
// Writes the whole record as a clip-art file of its own (a style's calendar.clp).

#include "foundation/text/StringFields.h"
#include "imaging/vector/ZTSvgImage.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool wholeRecord = !args.isEmpty() && args.first() == QLatin1String("--record");
    if (wholeRecord)
        args.removeFirst();
    if (args.size() != 2) {
        std::fprintf(stderr,
            "usage: albumen-clippack [--record] <payload or clip-art file> <drawing.svg>\n");
        return 2;
    }
    try {
        albumen::TZTClipart clip;
        clip.LoadFromText(albumen::FileToString(args[1]));
        if (clip.IsEmpty()) {
            std::fprintf(stderr, "%s draws nothing\n", qPrintable(args[1]));
            return 1;
        }
        // The drawing's own text goes into the record: placeholders and script calls are
        // filled in when the program reads it, not here.
        albumen::TZTClipart source;
        source.SourceText = albumen::FileToString(args[1]);
        if (wholeRecord) {
            source.WriteRecordOfSource(args[0]);
            return 0;
        }
        QTemporaryDir dir;
        const QString record = dir.filePath(QStringLiteral("record.clp"));
        source.WriteRecordOfSource(record);
        albumen::StringToFile(args[0], albumen::FileToString(record).mid(26));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot pack %s: %s\n", qPrintable(args[1]), e.what());
        return 1;
    }
    return 0;
}
