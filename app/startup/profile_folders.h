#pragma once

// Earlier builds kept their files one folder too deep (~/.config/Tavrel/Tavrel,
// ~/.local/share/Tavrel/Tavrel, ~/.cache/Tavrel/Tavrel). These move them up once.

#include <QString>
#include <QStringList>

// Moves every entry of `from` that `to` lacks into `to`; an entry present in
// both stays where it is, so nothing is overwritten. `from` is removed once it
// is empty. Returns the number of entries moved.
int moveFolderEntries(const QString& from, const QString& to);

// The XDG base folders of configuration, data and cache (~/.config, ...).
QStringList profileBaseFolders();

// Does the move for `appName` under each base folder: <base>/<app>/<app> into
// <base>/<app>; bases that hold nothing old are left alone. Returns the number
// of entries moved.
int moveDoubledProfileFolders(const QString& appName, const QStringList& baseFolders = profileBaseFolders());
