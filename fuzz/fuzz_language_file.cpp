#include "foundation/ui/LanguageFile.h"

#include "FuzzSupport.h"

using namespace albumen;

// A language file (the program's, or an edition's own texts): indexed, then every offered
// language asked for a few sections.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::inputFile(data, size, "input.lng");
    TLanguageFileIndex::ClearCache();
    const auto index = TLanguageFileIndex::Get(path);
    if (!index)
        return 0;
    QStringList languages = index->Languages();
    languages << QStringLiteral("ENGLISH") << QString();
    for (const QString& language : languages)
        for (const char* section : {"frmMain", "LanguageSource", "CustomStrings", ""}) {
            TLanguageItems items;
            (void)index->ReadSection(language, QString::fromLatin1(section), items);
        }
    return 0;
}
