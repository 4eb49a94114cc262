#pragma once

// The entry points of the ordering windows as the main window and the menus call them.
// A window that is not built yet says so and answers false.

#include <QString>

#include <functional>

namespace albumen {

// The order wizard for the book the order source names; true when an order was made.
bool ExecuteOrder();
// The upload window for an order file (empty: the user picks one).
bool ExecuteUpload(const QString& orderFile);
// CD writing of an order file (empty: the user picks one).
bool ExecuteCDBurn(const QString& orderFile);
bool HasCDWriter();
// The support transfer.
bool ExecuteEmergency();
// The web-page window; the link event answers true when it handled a link itself.
bool ShowBrowser(const QString& caption, const QString& helpKey, const QString& url,
    bool toolBarVisible, const std::function<bool(const QString& link)>& linkEvent, int height,
    int width);

} // namespace albumen
