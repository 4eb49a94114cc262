#pragma once

// Counts how often the program opens one folder to read its names, whoever lists it (our
// own code, QDir, QDirIterator): the C library's opendir is taken over in the test programs
// that link this in.

#include <QString>
#include <QStringList>

namespace albumen::test {

class DirectoryReads {
public:
    explicit DirectoryReads(const QString& folder);
    ~DirectoryReads();
    DirectoryReads(const DirectoryReads&) = delete;
    DirectoryReads& operator=(const DirectoryReads&) = delete;

    // The reads of the folder since the counting began.
    int count() const;
};

// What a fresh read of the folder answers, to hold a kept listing against: the files named
// <stem>.<anything>, those of the stem's exact case if there are any, else those whose stem
// differs only in case, in the order of their names' code points.
QStringList filesOfStemOnDisk(const QString& folder, const QString& stem);
// The entry of the folder named as given but for case; of several, the least by code points.
QString entryIgnoringCaseOnDisk(const QString& folder, const QString& name);

} // namespace albumen::test
