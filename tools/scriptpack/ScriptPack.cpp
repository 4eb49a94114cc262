// albumen-scriptpack <target.scrp> <script source>
// Writes a style script in its enciphered form: "CRYP" followed by the script text
// encrypted with the fixed password of "CRYP" ini and script files. The text is taken
// byte for byte, so the script engine reads exactly what the plain file holds.

#include "foundation/crypto/Aes.h"
#include "foundation/settings/ZTIniFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: albumen-scriptpack <target.scrp> <script source>\n");
        return 2;
    }
    QFile source(args[1]);
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(
            stderr, "cannot read %s: %s\n", qPrintable(args[1]), qPrintable(source.errorString()));
        return 1;
    }
    QByteArray text = source.readAll();
    if (text.startsWith("CRYP")) {
        std::fprintf(stderr, "%s is enciphered already\n", qPrintable(args[1]));
        return 1;
    }
    QBuffer plain(&text);
    plain.open(QIODevice::ReadOnly);
    QSaveFile target(args[0]);
    if (!target.open(QIODevice::WriteOnly) || target.write("CRYP", 4) != 4
        || !albumen::EncryptStream(plain, target, albumen::ZTIniPassword) || !target.commit()) {
        std::fprintf(
            stderr, "cannot write %s: %s\n", qPrintable(args[0]), qPrintable(target.errorString()));
        return 1;
    }
    return 0;
}
