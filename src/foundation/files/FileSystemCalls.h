#pragma once

// The system calls whose failures the file routines must survive, gathered so that tests
// can inject a failure (a rename across file systems, a full disk) that a test machine
// cannot always produce for real.

namespace albumen::detail {

struct FileSystemCalls {
    int (*rename)(const char* from, const char* to);
};

FileSystemCalls& fileSystemCalls();

} // namespace albumen::detail
