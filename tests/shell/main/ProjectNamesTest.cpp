/*
 * Calls two static name helpers of TfrmMain with fixed inputs and compares the strings they
 * return, so no window is needed.
 */
#include "shell/main/MainWindow.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace albumen::test {
namespace {

TEST(ProjectNames, BackupNameCarriesWordProjectAndMinuteStamp)
{
    // The 59 seconds show that they are cut off, not rounded: 14:05:59 gives 14.05.
    const QDateTime when(QDate(2009, 5, 3), QTime(14, 5, 59));
    EXPECT_EQ(TfrmMain::BackupFileName(QStringLiteral("Backup"), QStringLiteral("Summer"), when),
        QStringLiteral("Backup-Summer (2009-05-03 14.05).bri"));
    EXPECT_EQ(TfrmMain::BackupFileName(QStringLiteral("Sicherung"), QStringLiteral("Unbenannt"),
                  QDateTime(QDate(2026, 12, 1), QTime(9, 0))),
        QStringLiteral("Sicherung-Unbenannt (2026-12-01 09.00).bri"));
}

TEST(ProjectNames, ProjectExtensionReplacesAnyOther)
{
    // Just the part after the file name's last dot is replaced: my.trip.jpg keeps my.trip, the dot
    // in folder p.d stays, and .hidden counts as having no extension.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/p/trip.v2", "/p/trip.bri"},
        {"/p/trip", "/p/trip.bri"},
        {"/p/trip.BRI", "/p/trip.bri"},
        {"/p/my.trip.jpg", "/p/my.trip.bri"},
        {"/p.d/trip", "/p.d/trip.bri"},
        {"/p/.hidden", "/p/.hidden.bri"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TfrmMain::WithProjectExtension(QString::fromUtf8(c.in)), QString::fromUtf8(c.out))
            << c.in;
}

} // namespace
} // namespace albumen::test
