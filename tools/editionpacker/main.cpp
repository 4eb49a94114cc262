/*
 * Hands the two folder arguments to PackEdition and reports its error text on stderr; the exit
 * code is 0 when packed, 1 when packing failed, 2 for wrong usage.
 */
#include "EditionPacker.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 3) {
        std::fprintf(
            stderr, "usage: albumen_edition_packer <edition sources> <installed edition>\n");
        return 2;
    }
    QString error;
    if (!albumen::tools::PackEdition(arguments[1], arguments[2], error)) {
        std::fprintf(stderr, "albumen_edition_packer: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
