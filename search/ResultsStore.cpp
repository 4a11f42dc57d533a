/*
 * Keeps one heap-allocated table of 10001 hit records that is filled batch by batch. storeAnswer
 * appends at most ten hits of one answer at NextSlot, finishRun raises FilledCount to NextSlot,
 * and ClearResultsArray empties the table for a new run. SearchRunRules turns spin-box text into
 * bounded run numbers.
 */
#include "search/ResultsStore.h"

ResultsStore::ResultsStore() : m_slots(std::make_unique<std::array<ResultRecord, SlotCount>>()) {}

void ResultsStore::ClearResultsArray()
{
    m_slots->fill(ResultRecord{});
    NextSlot = 0;
    FilledCount = 0;
}

void ResultsStore::storeAnswer(const GoogleSearch::GoogleSearchResult &answer, int serviceStart,
                               const std::function<void(int)> &onStored)
{
    const int hits = std::min<int>(int(answer.resultElements.size()), 10);
    // Hits past the last slot are dropped without notice; with NextSlot at 9995, only six of ten
    // hits are stored.
    for (int j = 0; j < hits && NextSlot < SlotCount; ++j) {
        const auto &hit = answer.resultElements[j];
        ResultRecord &slot = (*m_slots)[NextSlot];
        slot.Title = hit.title;
        slot.Url = hit.URL;
        slot.Snippet = hit.snippet;
        slot.Summary = hit.summary;
        // This is the hit's position at the service; for a batch asked from start 20, the third
        // hit gets 22.
        slot.ServiceIndex = serviceStart + j;
        if (onStored)
            onStored(NextSlot);
        ++NextSlot;
    }
}

void ResultsStore::finishRun()
{
    if (NextSlot > FilledCount)
        FilledCount = NextSlot;
}

QString ResultsStore::listLine(int slot) const
{
    const ResultRecord &r = m_slots->at(slot);
    return r.Title + QStringLiteral(" : ") + r.Url;
}

int SearchRunRules::clampedNumber(const QString &text, int minimum, int maximum, int fallback)
{
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    if (!ok)
        return fallback;
    // The clamp is done in 64 bits, so "99999999999" becomes the maximum rather than a wrapped
    // int.
    return int(std::clamp<qlonglong>(n, minimum, maximum));
}

int SearchRunRules::wantedResults(const QString &text)
{
    return clampedNumber(text, 10, 500, 10);
}

int SearchRunRules::startPosition(const QString &text)
{
    return clampedNumber(text, 0, 10000, 0);
}
