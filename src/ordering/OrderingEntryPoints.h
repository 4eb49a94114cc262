#pragma once

// The entry points of the ordering windows as the main window and the menus call them.

#include <QString>

#include <functional>

namespace albumen {

// The order wizard for the book the order source names; true when an order was made.
bool ExecuteOrder();
// The upload window for an order file (empty: the user picks one).
bool ExecuteUpload(const QString& orderFile);
// CD writing of an order file (empty: the user picks one).
bool ExecuteCDBurn(const QString& orderFile);
// Whether a disc writer is there: scans for one, waiting for the scan a few seconds at most.
// Not for the start: asked when the order commands are shown.
bool HasCDWriter();
// The support transfer.
bool ExecuteEmergency();
// The web-page window; true when it closed with OK or the link event answered true (a
// package was taken). The event gets every "ztdownload:" link as the page wrote it,
// once its package name has passed DownloadLinkName (ordering/web/DownloadLink.h).
bool ShowBrowser(const QString& caption, const QString& helpKey, const QString& url,
    bool toolBarVisible, const std::function<bool(const QString& link)>& linkEvent, int height,
    int width);

} // namespace albumen
