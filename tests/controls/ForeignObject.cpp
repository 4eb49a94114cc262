// Compiled with -fno-rtti (see CMakeLists.txt): the class's vtable has no type information.
#include "ForeignObject.h"

namespace albumen::test {
namespace {

class ForeignObject : public QObject {
public:
    ForeignObject();
    ~ForeignObject() override;
};

ForeignObject::ForeignObject() = default;
ForeignObject::~ForeignObject() = default;

} // namespace

void ForeignObjectDeleter::operator()(QObject* object) const
{
    delete object;
}

ForeignObjectPtr MakeForeignObject()
{
    return ForeignObjectPtr(new ForeignObject);
}

} // namespace albumen::test
