#pragma once

#include "DbExport.h"

#include "../engines/Engine.h"

#include <QString>

namespace korva::db {

// An installation setting: the environment variable when it is set, else the "key=value" line
// of the installation file (KORVA_CONFIG, else ~/.config/korva/korva.conf, else
// /etc/korva/korva.conf). The file holds secrets, so one that its group or others may read or
// write is refused with an error saying how to fix it. Empty when the setting is nowhere.
KORVA_DB_EXPORT QString installationSetting(const char *environment, const QString &key);

// A database named on a command line ("sqlite:DIR" or "postgresql://user@host:port/db"). Its
// password is never part of the address (one that holds it is refused, saying where to put it
// instead): it comes from KORVA_DB_PASSWORD or the installation file's "password=" line.
KORVA_DB_EXPORT engines::Target commandLineTarget(const QString &address);

} // namespace korva::db
