#pragma once

// Template packages for the tests: template files, packages written by our own writer and
// by the archivers people use (zip, 7z, python's zipfile), and a listing of a folder tree
// to show that a refused package wrote nothing.

#include "../../ordering/TransferFixture.h"

#include "shell/library/TemplatePackage.h"

#include <QDirIterator>
#include <QImage>
#include <QProcess>

namespace albumen::test {

// Runs a shell command in `folder`; the test fails when it does.
inline QString RunCommand(const QString& command, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), command});
    const bool finished = process.waitForFinished(60000);
    EXPECT_TRUE(finished && process.exitCode() == 0)
        << command.toStdString() << "\n"
        << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline bool HaveTool(const char* name)
{
    return QProcess::execute(QStringLiteral("/bin/sh"),
               {QStringLiteral("-c"),
                   QStringLiteral("command -v %1 >/dev/null").arg(QLatin1String(name))})
        == 0;
}

// Every file, folder and link below `folder`, relative, with the size of files.
inline QStringList TreeOf(const QString& folder)
{
    QStringList list;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        list << QDir(folder).relativeFilePath(path)
                + (info.isSymLink()    ? QStringLiteral(" link")
                        : info.isDir() ? QStringLiteral("/")
                                       : QStringLiteral(" %1").arg(info.size()));
    }
    list.sort();
    return list;
}

// A template of the category: "<stem>.data" and a small ".thumb" JPEG.
inline void WriteTemplate(const QString& folder, const QString& stem, const QString& category,
    const QString& name = QString())
{
    QDir().mkpath(folder);
    const QByteArray data = "[common]\r\ncategory=" + category.toUtf8()
        + "\r\nname=" + (name.isEmpty() ? stem : name).toUtf8() + "\r\ntype=background\r\n";
    ASSERT_TRUE(WriteFileBytes(folder + u'/' + stem + QStringLiteral(".data"), data));
    QImage thumb(32, 24, QImage::Format_RGB32);
    thumb.fill(qRgb(40 + stem.size() * 10, 120, 200));
    ASSERT_TRUE(thumb.save(folder + u'/' + stem + QStringLiteral(".thumb"), "JPEG"));
}

} // namespace albumen::test
