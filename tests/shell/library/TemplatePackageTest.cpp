// Installing template packages: good ones from our writer and from zip and 7z, and
// packages that must be refused whole with nothing written anywhere.

#include "PackageSupport.h"

#include "foundation/crypto/PC1.h"
#include "foundation/files/FileUtils.h"
#include "platform/zip/ZipComment.h"
#include "shell/library/LibraryDownload.h"

namespace albumen::test {
namespace {

// Builds template packages in a temporary folder, installs them and compares the resulting files.
// SetUp registers the virtual paths, writes the two templates t1 and t2 and takes the password of
// product 00; the helpers then turn the templates into packages with our writer, or give archives
// of zip and 7z an enciphered comment. The refusal tests snapshot the file tree once their
// packages exist, and expect the same tree after InstallTemplatePackage has failed. The last test
// needs no archive: it calls ResolvePackageTarget directly. Virtual paths are registered globally,
// so a test that needs others must clear or replace them first.
class TemplatePackages : public ::testing::Test {
protected:
    void SetUp() override
    {
        sandbox = std::make_unique<TransferSandbox>();
        // OwnPackage hands the same text to the package writer. Change both together, as the tests
        // open the writer's packages with the password taken below.
        sandbox->SetConfig(QStringLiteral("settings"), QStringLiteral("licenseid"),
            QStringLiteral("albumen-test"));
        home = root.path() + QStringLiteral("/home");
        RegisterVirtualPath(QStringLiteral("application"), root.path() + QStringLiteral("/app"),
            VirtualPathCreateFolder);
        RegisterVirtualPath(
            QStringLiteral("_libroot"), home + QStringLiteral("/userlib"), VirtualPathCreateFolder);
        // {_libroot} must be registered before this line expands it. With home/userlib as its
        // folder, {_lib} becomes home/userlib/00/0, the folder that library names below.
        RegisterVirtualPath(
            QStringLiteral("_lib"), ExpandVirtualPath(QStringLiteral("{_libroot}\\00\\0")));
        library = home + QStringLiteral("/userlib/00/0");
        password = TemplatePackagePassword(QStringLiteral("00"));
        templates = root.path() + QStringLiteral("/templates");
        WriteTemplate(templates, QStringLiteral("t1"), QStringLiteral("N"));
        WriteTemplate(templates, QStringLiteral("t2"), QStringLiteral("N"));
        packages = root.path() + QStringLiteral("/packages");
        QDir().mkpath(packages);
    }

    void TearDown() override { sandbox.reset(); }

    // Our own package of the template folder.
    QString OwnPackage(
        const QString& name, const QString& target, const QString& product = QStringLiteral("00"))
    {
        const QString file = packages + u'/' + name;
        QString error;
        EXPECT_TRUE(WriteTemplatePackage(templates, file, QStringLiteral("Sample"), product, target,
            QStringLiteral("albumen-test"), &error))
            << error.toStdString();
        return file;
    }

    // The plain text is three fields split by semicolons, for example "Sample;00;{_lib}\aes". The
    // password stays that of product 00 even when another product is named, so that such a comment
    // can still be deciphered and the product check itself is reached.
    QByteArray Comment(const QString& target, const QString& product = QStringLiteral("00")) const
    {
        return PC1Encrypt(("Sample;" + product + ";" + target).toUtf8(), password.toLatin1());
    }

    // Sets the raw comment with python's zipfile (it copies the entries as they are).
    void SetCommentWithPython(const QString& file, const QByteArray& comment)
    {
        // Mode 'a' keeps the existing entries, and close() writes the archive's directory again
        // with the new comment; mode 'w' would empty the file. Both arguments pass through the
        // shell in single quotes, so neither may contain one.
        RunCommand(
            QStringLiteral("/usr/bin/python3 -c \"import zipfile,sys; "
                           "z=zipfile.ZipFile(sys.argv[1],'a'); z.comment=sys.argv[2].encode(); "
                           "z.close()\" '%1' '%2'")
                .arg(file, QString::fromLatin1(comment)),
            packages);
    }

    // Renames stored entries in place: same-length names patched in the local and the
    // central headers.
    void PatchNames(const QString& file, const QByteArray& from, const QByteArray& to)
    {
        // A name of another length would shift every byte after it, and the offsets in the central
        // directory would no longer point at their entries.
        ASSERT_EQ(from.size(), to.size());
        QByteArray bytes = FileBytes(file);
        // Exactly two hits are expected, one for each header. A third would mean the name also
        // occurs in the data, which the replacement would then damage.
        ASSERT_EQ(bytes.count(from), 2) << from.toStdString();
        bytes.replace(from, to);
        ASSERT_TRUE(WriteFileBytes(file, bytes));
    }

    // Other test programs share the temporary root: only our own names count there.
    QStringList Everything() const
    {
        return TreeOf(root.path())
            + TreeOf(UserTempRoot())
                  .filter(QLatin1String(PackageTempPrefix)
                      + QString::number(QCoreApplication::applicationPid()));
    }

    // Declared before the sandbox, so it is destroyed after it. GoogleTest makes a new fixture
    // object for each test, so no test sees another's folder.
    QTemporaryDir root;
    std::unique_ptr<TransferSandbox> sandbox;
    QString home, library, password, templates, packages;
};

TEST_F(TemplatePackages, OwnAndZipPackagesInstallCompletelyAndNameTheirCategory)
{
    if (!HaveTool("zip") || !HaveTool("unzip"))
        GTEST_SKIP() << "zip and unzip are needed as the packages' peers";
    // A peer reads our package with the same password.
    const QString own = OwnPackage(QStringLiteral("own.zip"), QStringLiteral("{_lib}\\background"));
    // Here -t tests every entry by deciphering it and checking its CRC, so a wrong password or
    // damaged data shows without unpacking anything.
    RunCommand(QStringLiteral("unzip -tq -P %1 own.zip").arg(password), packages);
    // zip's traditional encryption with the comment set by zip -z.
    RunCommand(QStringLiteral("cd '%1' && zip -q -P %2 '%3/zipped.zip' t1.data t1.thumb t2.data "
                              "t2.thumb && printf '%4' | zip -q -z '%3/zipped.zip'")
                   .arg(templates, password, packages,
                       QString::fromLatin1(Comment(QStringLiteral("{_lib}\\new\\sub")))),
        packages);

    struct Case {
        const char* file;
        const char* folder;
    };
    for (const Case& c : {Case{"own.zip", "background"}, Case{"zipped.zip", "new/sub"}}) {
        SCOPED_TRACE(c.file);
        const QString package = packages + u'/' + QLatin1String(c.file);
        const TPackageInstallResult result = InstallTemplatePackage(package, QStringLiteral("00"));
        ASSERT_TRUE(result.Ok()) << result.Message.toStdString();
        const QString target = library + u'/' + QLatin1String(c.folder);
        EXPECT_EQ(result.TargetFolder, target);
        EXPECT_EQ(result.Category, QStringLiteral("N"));
        EXPECT_EQ(result.FirstEntry, target + QStringLiteral("/t1.data"));
        // -Z1 prints the bare entry names, one to a line. They are sorted to match entryList,
        // which sorts by name; hidden files and folders are listed too, so that a leftover of the
        // installer also breaks the equality.
        QStringList listed = RunCommand(QStringLiteral("unzip -Z1 '%1'").arg(package), packages)
                                 .split(u'\n', Qt::SkipEmptyParts);
        listed.sort();
        EXPECT_EQ(
            QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), listed);
        EXPECT_EQ(FileBytes(target + QStringLiteral("/t2.thumb")),
            FileBytes(templates + QStringLiteral("/t2.thumb")));
    }
    // Only the two targets; no staging folder stays beside them.
    EXPECT_EQ(TreeOf(library).filter(QStringLiteral("albumen-package")), QStringList());
}

TEST_F(TemplatePackages, AesPackagesOf7zInstallOrAreRefusedWhole)
{
    if (!HaveTool("7z"))
        GTEST_SKIP() << "7z is needed to write AES packages";
    RunCommand(QStringLiteral("cd '%1' && 7z a -tzip -p%2 -mem=AES256 '%3/aes.zip' t1.data "
                              "t1.thumb t2.data t2.thumb >/dev/null")
                   .arg(templates, password, packages),
        packages);
    SetCommentWithPython(
        packages + QStringLiteral("/aes.zip"), Comment(QStringLiteral("{_lib}\\aes")));
    // Taken after the package and its comment are written, because the packages folder lies under
    // root and is part of the tree.
    const QStringList before = Everything();
    const TPackageInstallResult result
        = InstallTemplatePackage(packages + QStringLiteral("/aes.zip"), QStringLiteral("00"));
    if (result.Ok()) {
        EXPECT_EQ(result.Category, QStringLiteral("N"));
        EXPECT_EQ(FileBytes(library + QStringLiteral("/aes/t1.data")),
            FileBytes(templates + QStringLiteral("/t1.data")));
    } else {
        // The installed libzip cannot read AES entries: nothing may be left behind.
        EXPECT_EQ(result.Error, TPackageError::Extract);
        EXPECT_EQ(Everything(), before);
    }
    // Both outcomes pass, so the test report records which of them this machine produced.
    RecordProperty("aes", result.Ok() ? "installed" : "refused");
}

TEST_F(TemplatePackages, RefusedPackagesWriteNothingAnywhere)
{
    if (!HaveTool("zip") || !HaveTool("7z"))
        GTEST_SKIP() << "zip and 7z are needed to write the hostile packages";
    const QString good = QStringLiteral("{_lib}\\background");
    OwnPackage(QStringLiteral("other-product.zip"), good, QStringLiteral("01"));
    const QString truncated = OwnPackage(QStringLiteral("truncated.zip"), good);
    QByteArray half = FileBytes(truncated);
    // A zip keeps its central directory at the end, so the first half has lost the list of entries
    // and the comment with it.
    half.truncate(half.size() / 2);
    ASSERT_TRUE(WriteFileBytes(truncated, half));
    // The comment is always enciphered with the right password, whatever password the entries get.
    // A package with a wrong entry password therefore passes the comment check and fails only when
    // its entries are unpacked.
    auto zipped = [&](const QString& name, const QString& files, const QString& pass,
                      const QString& target, const QString& options = QString()) {
        RunCommand(
            QStringLiteral("cd '%1' && zip -q %6 -P %2 '%3/%4' %5 && printf '%7' | zip -q -z "
                           "'%3/%4'")
                .arg(templates, pass, packages, name, files, options,
                    QString::fromLatin1(Comment(target))),
            packages);
        return packages + u'/' + name;
    };
    zipped(QStringLiteral("wrong-password.zip"), QStringLiteral("t1.data t1.thumb"),
        QStringLiteral("not-the-password"), good);
    // Our password, but the comment names another product.
    RunCommand(
        QStringLiteral("cd '%1' && zip -q -P %2 '%3/comment-product.zip' t1.data && printf '%4' | "
                       "zip -q -z '%3/comment-product.zip'")
            .arg(templates, password, packages,
                QString::fromLatin1(Comment(good, QStringLiteral("01")))),
        packages);
    // Each target breaks the library rule in its own way. With the library at userlib/00/0,
    // {_lib}\..\..\x climbs two levels to userlib/x, while {_lib}\link\x looks inside by name and
    // leaves only through the link made below. The file name uses a hash because the targets
    // contain slashes; the loop that adds the cases must repeat this list exactly to find the
    // files.
    for (const char* target : {"{application}\\lib", "/opt/x", "{_lib}\\..\\..\\x",
             "{nosuchtoken}\\x", "/", "{_lib}\\link\\x"})
        OwnPackage(QStringLiteral("target %1.zip").arg(qHash(QLatin1String(target))),
            QLatin1String(target));
    // A link inside the library that leads out of it.
    QDir().mkpath(library);
    QDir().mkpath(root.path() + QStringLiteral("/outside"));
    ASSERT_TRUE(
        QFile::link(root.path() + QStringLiteral("/outside"), library + QStringLiteral("/link")));
    OwnPackage(QStringLiteral("home.zip"), home);

    // Hostile names: entries renamed in place after zip wrote them.
    WriteFileBytes(templates + QStringLiteral("/XXXevil"), "climbs");
    WriteFileBytes(templates + QStringLiteral("/YYYYYYYYevil"), "climbs by backslash");
    PatchNames(
        zipped(QStringLiteral("dotdot.zip"), QStringLiteral("t1.data XXXevil"), password, good),
        "XXXevil", "../evil");
    // The new name is also 12 characters long. Read with backslashes as separators it enters a,
    // climbs twice and ends at evil one level above the target.
    PatchNames(zipped(QStringLiteral("backslash.zip"), QStringLiteral("t1.data YYYYYYYYevil"),
                   password, good),
        "YYYYYYYYevil", "a\\..\\..\\evil");
    ASSERT_TRUE(
        QFile::link(QStringLiteral("/etc/passwd"), templates + QStringLiteral("/passlink")));
    // With -y zip stores the link itself; without it the package would hold a plain copy of the
    // linked file.
    zipped(QStringLiteral("link.zip"), QStringLiteral("t1.data passlink"), password, good,
        QStringLiteral("-y"));
    QDir().mkpath(root.path() + QStringLiteral("/abs"));
    WriteFileBytes(root.path() + QStringLiteral("/abs/evil"), "absolute");
    // -spf makes 7z keep the full paths, so both entries carry absolute names.
    RunCommand(QStringLiteral("7z a -tzip -spf -p%1 '%2/absolute.zip' '%3/t1.data' '%4/abs/evil' "
                              ">/dev/null")
                   .arg(password, packages, templates, root.path()),
        packages);
    SetCommentWithPython(packages + QStringLiteral("/absolute.zip"), Comment(good));
    // The stray files must go before big.zip is packed from this folder further down. Removing
    // abs/evil also means that an installer following the absolute name would create a new file,
    // which the tree comparison would show.
    QFile::remove(templates + QStringLiteral("/XXXevil"));
    QFile::remove(templates + QStringLiteral("/YYYYYYYYevil"));
    QFile::remove(templates + QStringLiteral("/passlink"));
    QFile::remove(root.path() + QStringLiteral("/abs/evil"));

    struct Case {
        QString file;
        TPackageError error;
        TPackageLimits limits;
    };
    // Each of these changes one limit and leaves the others at their defaults, so that one limit
    // alone causes the refusal. The two templates make four files, one more than the 3 entries
    // allowed here.
    TPackageLimits smallEntries;
    smallEntries.MaxEntrySize = 100;
    TPackageLimits fewEntries;
    fewEntries.MaxEntries = 3;
    TPackageLimits smallTotal;
    smallTotal.MaxTotalSize = 200;
    QList<Case> cases = {
        // Another product's password does not even decipher the comment.
        {QStringLiteral("other-product.zip"), TPackageError::Unreadable, {}},
        {QStringLiteral("comment-product.zip"), TPackageError::WrongProduct, {}},
        {QStringLiteral("truncated.zip"), TPackageError::Unreadable, {}},
        {QStringLiteral("wrong-password.zip"), TPackageError::Extract, {}},
        {QStringLiteral("home.zip"), TPackageError::BadTarget, {}},
        {QStringLiteral("dotdot.zip"), TPackageError::UnsafeEntry, {}},
        {QStringLiteral("backslash.zip"), TPackageError::UnsafeEntry, {}},
        {QStringLiteral("link.zip"), TPackageError::UnsafeEntry, {}},
        {QStringLiteral("absolute.zip"), TPackageError::UnsafeEntry, {}},
        {OwnPackage(QStringLiteral("big.zip"), good), TPackageError::TooLarge, smallEntries},
        {QStringLiteral("big.zip"), TPackageError::TooLarge, fewEntries},
        {QStringLiteral("big.zip"), TPackageError::TooLarge, smallTotal},
    };
    for (const char* target : {"{application}\\lib", "/opt/x", "{_lib}\\..\\..\\x",
             "{nosuchtoken}\\x", "/", "{_lib}\\link\\x"})
        cases.append({QStringLiteral("target %1.zip").arg(qHash(QLatin1String(target))),
            TPackageError::BadTarget, {}});

    // All packages must exist by now. One snapshot serves every case, since none may change the
    // tree.
    const QStringList before = Everything();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // OwnPackage returned a full path for the first big.zip case; the other cases hold bare
        // names.
        const QString file = QFileInfo(c.file).isAbsolute() ? c.file : packages + u'/' + c.file;
        const TPackageInstallResult result
            = InstallTemplatePackage(file, QStringLiteral("00"), c.limits);
        EXPECT_EQ(result.Error, c.error) << result.Message.toStdString();
        EXPECT_FALSE(result.Message.isEmpty());
        EXPECT_EQ(Everything(), before);
    }
    EXPECT_TRUE(TreeOf(root.path() + QStringLiteral("/outside")).isEmpty());

    // Without an open project there is no user library to install into.
    ClearVirtualPaths();
    // The same package contents install in the first test, so the refusal comes from the cleared
    // paths alone.
    EXPECT_EQ(
        InstallTemplatePackage(packages + QStringLiteral("/big.zip"), QStringLiteral("00")).Error,
        TPackageError::BadTarget);
}

TEST_F(TemplatePackages, AFailedMoveIntoPlaceRestoresTheTargetsFiles)
{
    const QString package
        = OwnPackage(QStringLiteral("pkg.zip"), QStringLiteral("{_lib}\\background"));
    const QString target = library + QStringLiteral("/background");
    // The older t1.data must survive; t2.thumb is a folder in the way, found only after
    // t1.data, t1.thumb and t2.data were already moved in.
    WriteTemplate(target, QStringLiteral("t1"), QStringLiteral("Old"));
    // Left empty on purpose, so that rmdir can remove it for the second install.
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral("/t2.thumb")));
    const QByteArray oldData = FileBytes(target + QStringLiteral("/t1.data"));
    const QStringList before = Everything();
    const TPackageInstallResult result = InstallTemplatePackage(package, QStringLiteral("00"));
    EXPECT_EQ(result.Error, TPackageError::Extract);
    // Equal trees mean that the files already moved in are gone again and no staging or backup
    // folder remains; the bytes of the old t1.data are compared separately.
    EXPECT_EQ(Everything(), before);
    EXPECT_EQ(FileBytes(target + QStringLiteral("/t1.data")), oldData);

    // Once the way is free the same package replaces the old files.
    ASSERT_TRUE(QDir().rmdir(target + QStringLiteral("/t2.thumb")));
    ASSERT_TRUE(InstallTemplatePackage(package, QStringLiteral("00")).Ok());
    EXPECT_EQ(FileBytes(target + QStringLiteral("/t1.data")),
        FileBytes(templates + QStringLiteral("/t1.data")));
}

TEST(PackageTargets, OnlyFoldersInsideTheLibraryAreAccepted)
{
    QTemporaryDir root;
    ClearVirtualPaths();
    const QString library = root.path() + QStringLiteral("/lib");
    QDir().mkpath(library + QStringLiteral("/cover"));
    RegisterVirtualPath(QStringLiteral("_lib"), library);
    QString why;
    EXPECT_EQ(ResolvePackageTarget(QStringLiteral("{_lib}"), library), library);
    // The token is matched without regard to case, and the backslash becomes a slash. The next
    // target, a\b, does not exist on disk and is accepted all the same.
    EXPECT_EQ(ResolvePackageTarget(QStringLiteral("{_LIB}\\cover"), library),
        library + QStringLiteral("/cover"));
    EXPECT_EQ(ResolvePackageTarget(QStringLiteral("{_lib}\\a\\b"), library),
        library + QStringLiteral("/a/b"));
    // An empty result means refused. {_lib}\a\..\b would end inside the library and is still
    // refused, so ".." is not resolved first; {_libx} and {_lib}2 show that the token must match
    // whole and be followed by a separator.
    for (const char* target :
        {"", "{_lib}\\..", "{_lib}\\a\\..\\b", "cover", "{_libx}\\a", "{_lib}2", "/tmp"}) {
        EXPECT_TRUE(ResolvePackageTarget(QLatin1String(target), library, &why).isEmpty()) << target;
        EXPECT_FALSE(why.isEmpty());
    }
    // Without a library folder even the plain token is refused, although {_lib} is still
    // registered.
    EXPECT_TRUE(ResolvePackageTarget(QStringLiteral("{_lib}"), QString()).isEmpty());
    ClearVirtualPaths();
}

} // namespace
} // namespace albumen::test
