#pragma once

// An edition configuration for the shell's tests: written enciphered, as the build writes
// the sample edition's, into <edition>/data/license.dat beside the program file.

#include "foundation/crypto/Aes.h"
#include "foundation/crypto/EditionKeys.h"
#include "foundation/settings/ZTEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>

namespace albumen::test {

class EditionConfig {
public:
    // The folder that holds the program file.
    explicit EditionConfig(const QString& editionFolder) : m_folder(editionFolder) {}

    void Set(const char* section, const char* key, const QString& value)
    {
        m_values[QString::fromLatin1(section)][QString::fromLatin1(key)] = value;
        QByteArray plain;
        for (auto s = m_values.cbegin(); s != m_values.cend(); ++s) {
            plain += "[" + s.key().toLatin1() + "]\r\n";
            for (auto k = s->cbegin(); k != s->cend(); ++k)
                plain += k.key().toLatin1() + "=" + k.value().toLatin1() + "\r\n";
        }
        QBuffer source(&plain);
        source.open(QIODevice::ReadOnly);
        QByteArray stored;
        QBuffer target(&stored);
        target.open(QIODevice::WriteOnly);
        ASSERT_TRUE(EncryptStream(source, target, ConfigPassword));
        QDir().mkpath(m_folder + QStringLiteral("/data"));
        QFile file(m_folder + QStringLiteral("/data/license.dat"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(stored);
        file.close();
        ResetConfiguration();
    }

private:
    QString m_folder;
    QMap<QString, QMap<QString, QString>> m_values;
};

} // namespace albumen::test
