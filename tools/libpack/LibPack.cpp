// albumen-libpack <library> <KIND>:<name>=<payload file> ...
// Each payload file holds the entry's chunk data; the entry header is written here.

#include "foundation/files/ZTLibReader.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

// Packs payload files into one library: each argument after the library's name is split into kind,
// name and file, and its data is added to the writer in the order given. Commit comes last, so a
// bad argument or an unreadable file returns before it. Exit code 2 means wrong usage, 1 a failed
// read or write.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: albumen-libpack <library> <KIND>:<name>=<payload file> ...\n");
        return 2;
    }
    try {
        albumen::TZTLibWriter writer(args.first());
        for (const QString& spec : args.mid(1)) {
            const qsizetype colon = spec.indexOf(QLatin1Char(':'));
            const qsizetype equals = spec.indexOf(QLatin1Char('='), colon + 1);
            // For "DATA:logo=a.bin" colon is 4 and equals 9, so the name is the 4 characters from
            // index 5. The search for "=" starts after the colon and stops at the first, so the
            // path may contain more.
            if (colon != 4 || equals < 0) {
                std::fprintf(stderr,
                    "bad entry \"%s\": expected KIND:name=file with a four-character kind\n",
                    qPrintable(spec));
                return 2;
            }
            const QString name = spec.mid(colon + 1, equals - colon - 1);
            if (name.isEmpty() || name.size() > 15) {
                std::fprintf(
                    stderr, "bad entry \"%s\": names have 1 to 15 characters\n", qPrintable(spec));
                return 2;
            }
            QFile payload(spec.mid(equals + 1));
            if (!payload.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(payload.fileName()),
                    qPrintable(payload.errorString()));
                return 1;
            }
            writer.AddEntry(spec.left(4).toLatin1(), name, payload.readAll());
        }
        writer.Commit();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(args.first()), e.what());
        return 1;
    }
    return 0;
}
