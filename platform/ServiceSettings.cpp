/*
 * Assembles the outside service addresses from compiled-in defaults, letting each non-empty value
 * in the [Service] group of an INI file replace its default, and works out the per-user data
 * folder, created on demand, and the settings file path.
 */
#include "platform/ServiceSettings.h"

#include "BuildDefaults.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

ServiceSettings ServiceSettings::buildDefaults()
{
    // The brace order must match the field order of ServiceSettings, since the five strings are
    // assigned by position.
    return {QString::fromUtf8(BuildDefaults::SearchEndpointUrl),
            QString::fromUtf8(BuildDefaults::SuggestServiceAddress),
            QString::fromUtf8(BuildDefaults::SetsServiceAddress),
            QString::fromUtf8(BuildDefaults::KeySignupUrl), QString::fromUtf8(BuildDefaults::HelpPageUrl)};
}

ServiceSettings ServiceSettings::load(const QString &settingsFile)
{
    ServiceSettings s = buildDefaults();
    QSettings ini(settingsFile, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Service"));
    const auto read = [&ini](const char *key, QString &value) {
        // The value is trimmed before the check, so a blank or whitespace-only entry keeps the
        // build default instead of clearing it.
        const QString v = ini.value(QString::fromLatin1(key)).toString().trimmed();
        if (!v.isEmpty())
            value = v;
    };
    read("SearchEndpointUrl", s.SearchEndpointUrl);
    read("SuggestServiceAddress", s.SuggestServiceAddress);
    read("SetsServiceAddress", s.SetsServiceAddress);
    read("KeySignupUrl", s.KeySignupUrl);
    read("HelpPageUrl", s.HelpPageUrl);
    return s;
}

QString DataPaths::programDir()
{
    const QString dir =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/quillmoor/");
    QDir().mkpath(dir);
    return dir;
}

QString DataPaths::settingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/quillmoor/quillmoor.ini");
}
