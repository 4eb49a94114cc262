// albumen-templatepackage <folder> <package.zip> <name> <product> <target> [licenseid]
//
// Packs every file directly in <folder> into a template package for the product code
// text <product> (e.g. "00"), to be installed into <target> (e.g. "{_lib}\background").
// The licence id defaults to the sample edition's.

#include "shell/library/TemplatePackage.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 6 || arguments.size() > 7) {
        std::fprintf(stderr,
            "usage: albumen-templatepackage <folder> <package.zip> <name> <product> <target> "
            "[licenseid]\n");
        return 2;
    }
    const QString licenseId
        = arguments.size() == 7 ? arguments[6] : QStringLiteral("albumen-sample");
    QString error;
    if (!albumen::WriteTemplatePackage(arguments[1], arguments[2], arguments[3], arguments[4],
            arguments[5], licenseId, &error)) {
        std::fprintf(stderr, "albumen-templatepackage: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
