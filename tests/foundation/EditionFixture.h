#pragma once

// A whole installation and user inside one temporary folder, for tests of the start-up
// and diagnostics code: an edition folder with the enciphered configuration, the default
// settings and the language file, and HOME and the XDG folders pointing into the folder.
// The same folder serves child processes (childEnvironment()).

#include "foundation/crypto/Aes.h"
#include "foundation/crypto/EditionKeys.h"
#include "foundation/files/FileUtils.h"
#include "foundation/files/ZTVirtualPath.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/StartupChecks.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "FileTestHelpers.h"
#include "TestSupport.h"

#include <unistd.h>

namespace albumen::test {

class EditionFixture : public ::testing::Test {
protected:
    static QByteArray defaultConfiguration()
    {
        return "[settings]\r\n"
               "title=Startup Book $PID\r\n"
               "enviroment=Albumen;Program;;Orders;Projects;Downloads\r\n"
               "tempfolder=AlbumenStart-$PID\r\n"
               "languages=English;German\r\n";
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            saved.append({name, qgetenv(name)});
        qputenv("HOME", QFile::encodeName(root + "/home"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + "/home/.config"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + "/home/.local/share"));
        QDir().mkpath(root + "/home/Documents");
        ClearVirtualPaths();
        ResetConfiguration();
        SetProgramFile(programFile());
        writeFile(programFile(), "#!/bin/sh\n");
        writeConfiguration(defaultConfiguration());
        writeDefaultSettings(
            "[common]\r\nversion=2\r\nlanguage=\r\n[messages]\r\nsystemconfig=1\r\n");
        QFile::copy(sourceDir() + "/data/edition/albumen.lng", root + "/edition/albumen.lng");
    }

    void TearDown() override
    {
        StopInstanceServer();
        SetSystemPrinterLister({});
        SetSystemProbes({});
        RemoveVirtualPrinter();
        CleanupEnvironment();
        // Child processes that crash end without cleaning up: their temporary folders (one
        // per run) go here.
        const QString runs = "AlbumenStart-" + QString::number(::getpid()) + "-*";
        for (const QFileInfo& folder :
            QDir(UserTempRoot()).entryInfoList({runs}, QDir::Dirs | QDir::NoDotAndDotDot))
            DeleteFolderTree(folder.absoluteFilePath());
        ClearVirtualPaths();
        ResetConfiguration();
        for (const auto& [name, value] : saved)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }

    QString programFile() const { return root + "/edition/albumen"; }

    void writeConfiguration(const QByteArray& text)
    {
        writeEditionConfiguration(root + "/edition", text);
    }

    void writeDefaultSettings(const QByteArray& text)
    {
        writeFile(root + "/edition/albumen.ini", text);
    }

    // What a child process needs to find this installation and user.
    QProcessEnvironment childEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", root + "/home");
        environment.insert("XDG_CONFIG_HOME", root + "/home/.config");
        environment.insert("XDG_DATA_HOME", root + "/home/.local/share");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        return environment;
    }

    QTemporaryDir dir;
    QString root;
    QList<std::pair<const char*, QByteArray>> saved;
};

} // namespace albumen::test
