#pragma once

#include "foundation/crypto/Aes.h"
#include "foundation/crypto/EditionKeys.h"
#include "foundation/settings/ZTEnvironment.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>
#include <unistd.h>

#include "FileContents.h"

namespace albumen::test {

inline void writeFile(const QString& name, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(name).absolutePath());
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    ASSERT_EQ(file.write(data), data.size());
}

// The edition configuration as installed: "$PID" becomes this process's id (tests run in
// parallel processes, each with folders of its own), then the text is enciphered into
// <edition>/data/license.dat and the loaded configuration forgotten.
inline void writeEditionConfiguration(const QString& editionFolder, const QByteArray& text)
{
    QByteArray plain = text;
    plain.replace("$PID", QByteArray::number(qint64(::getpid())));
    QBuffer source(&plain);
    source.open(QIODevice::ReadOnly);
    QByteArray stored;
    QBuffer target(&stored);
    target.open(QIODevice::WriteOnly);
    ASSERT_TRUE(EncryptStream(source, target, ConfigPassword));
    writeFile(editionFolder + "/data/license.dat", stored);
    ResetConfiguration();
}

inline bool exists(const QString& name)
{
    return QFileInfo::exists(name) || QFileInfo(name).isSymLink();
}

} // namespace albumen::test
