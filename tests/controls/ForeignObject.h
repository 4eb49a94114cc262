#pragma once

#include <QObject>
#include <memory>

namespace albumen::test {

// Deleted where its class is compiled: the virtual destructor called from checked code would
// be a report of its own.
struct ForeignObjectDeleter {
    void operator()(QObject* object) const;
};
using ForeignObjectPtr = std::unique_ptr<QObject, ForeignObjectDeleter>;

// An object of a class compiled without type information, as the web engine's Qt Quick items
// are: the sanitizer's type check fails on any member call made on it from checked code.
ForeignObjectPtr MakeForeignObject();

} // namespace albumen::test
