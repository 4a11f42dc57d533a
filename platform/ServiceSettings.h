#pragma once

#include <QString>

// The addresses of outside services. Each is a build setting that the [Service] group of
// the settings file may override; the program only reads that group.
struct ServiceSettings
{
    QString SearchEndpointUrl;
    QString SuggestServiceAddress;
    QString SetsServiceAddress;
    QString KeySignupUrl;
    QString HelpPageUrl;

    static ServiceSettings buildDefaults();
    // Reads the settings file; a missing file or value leaves the build default.
    static ServiceSettings load(const QString &settingsFile);
};

namespace DataPaths {
// Per-user data folder ($XDG_DATA_HOME/quillmoor/), with its trailing separator; created
// when missing. The installed program's own folder is not writable, so data lives here.
QString programDir();
// $XDG_CONFIG_HOME/quillmoor/quillmoor.ini
QString settingsFile();
} // namespace DataPaths
