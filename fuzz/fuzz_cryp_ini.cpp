#include "foundation/settings/ZTIniFile.h"

#include "FuzzSupport.h"

using namespace albumen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Half the inputs as "CRYP" files, so the decryption path gets its share.
    QByteArray stored = fuzz::bytesOf(data, size);
    if (size > 0 && (data[0] & 1))
        stored.prepend("CRYP");
    bool encrypted = false;
    ini::IniFile ini;
    ini.parse(TZTIniFile::DecodeBytes(stored, &encrypted));
    for (const QString& section : ini.sectionNames())
        for (const QString& key : ini.keyNames(section))
            (void)ini.text(section, key);
    return 0;
}
