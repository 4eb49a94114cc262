// The claim that lets one save at a time replace a version of a book, where no lock reaches:
// one holder per version, a claim left by a killed save passed by rather than taken over,
// and nothing left behind once the book is another version.

#include "foundation/files/ReplaceClaim.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace albumen;

namespace {

QStringList claimsIn(const QDir& folder, const QString& book)
{
    QStringList claims;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
        if (ReplaceClaim::isClaimName(name, book))
            claims << name;
    return claims;
}

// A save killed while it held its claim on `version`: the claim stays, its process is gone.
void claimAndDie(const QString& book, const QByteArray& version)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const auto* claim = new ReplaceClaim(book, version); // never let go: killed
        ::_exit(claim->state() == ReplaceClaim::State::Held ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace

TEST(ReplaceClaim, OneSaveAtATimeHoldsAVersion)
{
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("Trip.zfb"));
    {
        const ReplaceClaim first(book, "v1");
        EXPECT_EQ(first.state(), ReplaceClaim::State::Held);
        EXPECT_EQ(ReplaceClaim(book, "v1").state(), ReplaceClaim::State::Taken);
        // another version, another book's claim of the same version: not this one's
        EXPECT_EQ(ReplaceClaim(book, "v2").state(), ReplaceClaim::State::Held);
        EXPECT_EQ(ReplaceClaim(dir.filePath(QStringLiteral("Trip.bri")), "v1").state(),
            ReplaceClaim::State::Held);
        EXPECT_EQ(claimsIn(QDir(dir.path()), book).size(), 1);
    }
    EXPECT_TRUE(claimsIn(QDir(dir.path()), book).isEmpty());
    EXPECT_EQ(ReplaceClaim(book, "v1").state(), ReplaceClaim::State::Held);
}

TEST(ReplaceClaim, AClaimOfAKilledSaveIsPassedByAndGoesOnceTheBookIsAnotherVersion)
{
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("Trip.zfb"));
    claimAndDie(book, "v1");
    ASSERT_FALSE(HasFatalFailure());
    {
        const ReplaceClaim next(book, "v1");
        EXPECT_EQ(next.state(), ReplaceClaim::State::Held);
        // the next slot is held now: still one save at a time
        EXPECT_EQ(ReplaceClaim(book, "v1").state(), ReplaceClaim::State::Taken);
        // the killed save's claim stays while its version is the book's
        ReplaceClaim::removeEndedClaims(book, "v1");
        EXPECT_EQ(claimsIn(QDir(dir.path()), book).size(), 2);
        // a running save's claim stays whatever the book is now
        ReplaceClaim::removeEndedClaims(book, "v2");
        EXPECT_EQ(claimsIn(QDir(dir.path()), book).size(), 1);
    }
    EXPECT_TRUE(claimsIn(QDir(dir.path()), book).isEmpty());
}

TEST(ReplaceClaim, WhereNoClaimCanBeMadeTheSaveGoesOnWithoutOne)
{
    QTemporaryDir dir;
    const struct {
        const char* what;
        QString book;
    } cases[] = {
        {"a folder that is not there", dir.filePath(QStringLiteral("gone/Trip.zfb"))},
        {"a name too long for a claim beside it",
            dir.filePath(QString(240, u'a') + QStringLiteral(".zfb"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ReplaceClaim claim(c.book, "v1");
        EXPECT_EQ(claim.state(), ReplaceClaim::State::Unclaimable);
        EXPECT_EQ(ReplaceClaim(c.book, "v1").state(), ReplaceClaim::State::Unclaimable);
    }
}
