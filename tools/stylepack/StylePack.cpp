// albumen-stylepack <library.sty> <style sheets file> ...
// Writes a library of calendar styles: one "STY " entry per file, named after the file,
// whose "DATA" chunk holds the file's style sheets (one per line) enciphered with the
// data-block password. The calendar tab offers them and restyles calendars with them.

#include "foundation/crypto/Aes.h"
#include "foundation/crypto/EditionKeys.h"
#include "foundation/files/ZTLibReader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: albumen-stylepack <library.sty> <style sheets file> ...\n");
        return 2;
    }
    try {
        albumen::TZTLibWriter writer(args.first());
        for (const QString& name : args.mid(1)) {
            QFile source(name);
            if (!source.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(name),
                    qPrintable(source.errorString()));
                return 1;
            }
            QByteArray text = source.readAll().trimmed();
            const QString entry = QFileInfo(name).completeBaseName();
            if (text.isEmpty() || entry.isEmpty() || entry.size() > 15) {
                std::fprintf(stderr, "%s: styles need a text and a name of 1 to 15 characters\n",
                    qPrintable(name));
                return 1;
            }
            QBuffer plain(&text);
            plain.open(QIODevice::ReadOnly);
            QByteArray enciphered;
            QBuffer target(&enciphered);
            target.open(QIODevice::WriteOnly);
            if (!albumen::EncryptStream(plain, target, albumen::DataBlockPassword)) {
                std::fprintf(stderr, "cannot encipher %s\n", qPrintable(name));
                return 1;
            }
            QByteArray chunk("DATA", 4);
            chunk.append(4, '\0');
            qToLittleEndian(qint32(enciphered.size()), chunk.data() + 4);
            writer.AddEntry("STY ", entry, chunk + enciphered);
        }
        writer.Commit();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(args.first()), e.what());
        return 1;
    }
    return 0;
}
