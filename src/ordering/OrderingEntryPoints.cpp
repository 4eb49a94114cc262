#include "ordering/OrderingEntryPoints.h"

#include "foundation/ui/NotAvailableYet.h"

namespace albumen {

bool ExecuteOrder()
{
    ShowNotAvailableYet(QStringLiteral("Ordering"));
    return false;
}

bool ExecuteUpload(const QString&)
{
    ShowNotAvailableYet(QStringLiteral("Uploading an order"));
    return false;
}

bool ExecuteCDBurn(const QString&)
{
    ShowNotAvailableYet(QStringLiteral("Writing an order to CD"));
    return false;
}

bool HasCDWriter()
{
    return false;
}

bool ExecuteEmergency()
{
    ShowNotAvailableYet(QStringLiteral("The support transfer"));
    return false;
}

bool ShowBrowser(const QString& caption, const QString&, const QString&, bool,
    const std::function<bool(const QString&)>&, int, int)
{
    ShowNotAvailableYet(caption);
    return false;
}

} // namespace albumen
