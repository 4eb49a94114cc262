#pragma once

// The extension points of the main window: the end of its interface set-up (kind 0), Order
// menu items without a handler of their own (kind 1) and the end of every status update
// (kind 2). The program registers no entry itself, so every call finds nothing.

#include <QString>

#include <functional>

namespace albumen {

struct TPlugin {
    int Kind = 0; // 0 interface set-up, 1 menu item, 2 status update
    QString Name; // kind 1: the name of the menu item it serves
    // Kinds 0 and 2: true = handled; kind 1: the answer is not used.
    std::function<bool()> Callback;
};

bool CallPlugins(int kind, const QString& name = {});

// The table is filled only by tests and emptied when the program ends.
void RegisterPlugin(TPlugin plugin);
void ClearPlugins();

} // namespace albumen
