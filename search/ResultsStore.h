#pragma once

#include "search/GoogleSearchTypes.h"

#include <QString>
#include <array>
#include <functional>
#include <memory>

struct ResultRecord
{
    QString Title = QStringLiteral("unassigned");
    QString Url;
    QString Snippet;
    QString Summary;
    qint32 ServiceIndex = 0;
    bool operator==(const ResultRecord &) const = default;
};

// The program-wide table of search hits and its counters.
class ResultsStore
{
public:
    static constexpr int SlotCount = 10001;

    ResultsStore();

    const ResultRecord &operator[](int slot) const { return m_slots->at(slot); }
    ResultRecord &operator[](int slot) { return m_slots->at(slot); }

    qint32 NextSlot = 0;
    qint32 FilledCount = 0;
    qint32 RunFirstSlot = 0;

    // Every slot back to empty; NextSlot and FilledCount to 0. RunFirstSlot stays.
    void ClearResultsArray();

    // Copies the hits of one answer (at most ten) into the next slots; onStored sees each slot
    // as it is filled. serviceStart is the start the answer was asked for.
    void storeAnswer(const GoogleSearch::GoogleSearchResult &answer, int serviceStart,
                     const std::function<void(int slot)> &onStored = {});

    // After the last batch: FilledCount catches up with NextSlot.
    void finishRun();

    // The results-list line of a slot: title, " : ", URL.
    QString listLine(int slot) const;

private:
    std::unique_ptr<std::array<ResultRecord, SlotCount>> m_slots;
};

namespace SearchRunRules {
// A spin box's text as the run reads it: not a number counts as fallback, outside the bounds
// as the nearest bound.
int clampedNumber(const QString &text, int minimum, int maximum, int fallback);
int wantedResults(const QString &text); // 10..500, not a number → 10
int startPosition(const QString &text); // 0..10000, not a number → 0
inline int batchCount(int wanted)
{
    return wanted / 10;
}
inline bool isBlankQuery(const QString &query)
{
    for (QChar c : query)
        if (c.unicode() > 32)
            return false;
    return true;
}
} // namespace SearchRunRules
