// albumen-pricelist: turns the plain price lists of an edition into the enciphered form the
// program reads ("prices<product>.dat": the PC1 letter text of the ini, with the settings
// key), and checks that an enciphered list still says what its plain source says.
//
//   albumen-pricelist encipher <plain.ini> <prices.dat>
//   albumen-pricelist check <plain.ini> <prices.dat>

#include "foundation/crypto/EditionKeys.h"
#include "foundation/crypto/PC1.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

namespace {

bool readFile(const QString& name, QByteArray& contents)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    contents = file.readAll();
    return true;
}

// Lines end in CR LF whatever the checkout did to the plain source.
QByteArray normalised(QByteArray plain)
{
    plain.replace("\r\n", "\n");
    plain.replace("\n", "\r\n");
    return plain;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 4 || (args[1] != u"encipher" && args[1] != u"check")) {
        err << "usage: albumen-pricelist encipher|check <plain.ini> <prices.dat>\n";
        return 2;
    }
    QByteArray plain;
    if (!readFile(args[2], plain)) {
        err << "cannot read " << args[2] << "\n";
        return 1;
    }
    const QByteArray letters = albumen::PC1Encrypt(normalised(plain), albumen::SettingsKey);
    if (letters.isEmpty()) {
        err << args[2] << " is empty\n";
        return 1;
    }
    if (args[1] == u"check") {
        QByteArray stored;
        if (!readFile(args[3], stored)) {
            err << "cannot read " << args[3] << "\n";
            return 1;
        }
        if (stored.trimmed() != letters) {
            err << args[3] << " does not match " << args[2]
                << ": run albumen-pricelist encipher again\n";
            return 1;
        }
        return 0;
    }
    QSaveFile out(args[3]);
    if (!out.open(QIODevice::WriteOnly) || out.write(letters) != letters.size() || !out.commit()) {
        err << "cannot write " << args[3] << "\n";
        return 1;
    }
    return 0;
}
