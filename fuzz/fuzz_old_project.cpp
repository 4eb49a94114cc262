#include "document/project/ProjectConverter.h"
#include "foundation/files/ZTVirtualPath.h"
#include "platform/ini/IniFile.h"

#include "FuzzSupport.h"

#include <QDir>

using namespace albumen;

// A project of the oldest form brought into the current one: the input is its description,
// beside the hand-made old project's pictures and texts. Everything the upgrade writes
// stays in the working folder.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString root = fuzz::freshFolder("old");
    const QString folder = root + QStringLiteral("/work");
    const QDir fixture(fuzz::sourceFile("tests/document/fixtures/oldproject"));
    QDir().mkpath(folder);
    for (const QString& name : fixture.entryList(QDir::Files))
        if (name != QLatin1String("project.dat"))
            QFile::copy(fixture.filePath(name), folder + u'/' + name);
    fuzz::writeFile(folder + QStringLiteral("/project.dat"), fuzz::bytesOf(data, size));
    RegisterVirtualPath(QStringLiteral("home"), folder);
    try {
        UpgradeOldProject(folder);
        ApplyCompatibilityRules(folder + QStringLiteral("/project.dat"));
    } catch (const std::runtime_error&) {
    }
    ini::IniFile upgraded;
    upgraded.load(folder + QStringLiteral("/project.dat"));
    // Nothing beside the working folder.
    if (QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
        != QStringList{QStringLiteral("work")})
        std::abort();
    return 0;
}
