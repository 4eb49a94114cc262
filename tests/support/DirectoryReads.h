#pragma once

// Counts how often the program opens one folder to read its names, whoever lists it (our
// own code, QDir, QDirIterator): the C library's opendir is taken over in the test programs
// that link this in.

#include <QString>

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

} // namespace albumen::test
