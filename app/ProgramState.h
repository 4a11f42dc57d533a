#pragma once

#include "platform/ServiceSettings.h"
#include "search/GoogleSearchTypes.h"
#include "search/ResultsStore.h"

#include <QString>
#include <optional>

// The state the windows share, owned by the main window and reached through it.
struct ProgramState
{
    QString ProgramDir;
    QString SearchesFile = QStringLiteral("searches.txt");
    QString TestPageFile = QStringLiteral("testpage.htm");
    QString MailPageFile = QStringLiteral("mailpage.mht");
    QString CommonWordsFile = QStringLiteral("CommonWords.txt");

    QString ServiceKey = QStringLiteral("unassigned");
    bool KeyAcquired = false;

    ResultsStore ResultsArray;
    // The latest answer of a run, kept until the next call replaces it.
    std::optional<GoogleSearch::GoogleSearchResult> LatestAnswer;

    ServiceSettings Services = ServiceSettings::buildDefaults();

    // The main browser's busy blinking (which circle is red) and its new-window rule; neither
    // is saved.
    bool BlinkPhase = false;
    bool NewWindowsBlocked = true;
};
