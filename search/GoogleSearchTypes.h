#pragma once

#include <QList>
#include <QString>
#include <optional>

// The record types of the search service's "urn:GoogleSearch" namespace, in wire field order.
// A text field decoded from xsi:nil="true" is a null QString; an empty element gives an empty
// (non-null) one, so the two stay apart.
namespace GoogleSearch {

inline constexpr const char *ServiceNamespace = "urn:GoogleSearch";
inline constexpr const char *SoapAction = "urn:GoogleSearchAction";

struct DirectoryCategory
{
    QString fullViewableName;
    QString specialEncoding;
    bool operator==(const DirectoryCategory &) const = default;
};

struct ResultElement
{
    QString summary;
    QString URL;
    QString snippet;
    QString title;
    QString cachedSize;
    bool relatedInformationPresent = false;
    QString hostName;
    std::optional<DirectoryCategory> directoryCategory;
    QString directoryTitle;
    bool operator==(const ResultElement &) const = default;
};

using ResultElementArray = QList<ResultElement>;
using DirectoryCategoryArray = QList<DirectoryCategory>;

struct GoogleSearchResult
{
    bool documentFiltering = false;
    QString searchComments;
    int estimatedTotalResultsCount = 0;
    bool estimateIsExact = false;
    ResultElementArray resultElements;
    QString searchQuery;
    int startIndex = 0;
    int endIndex = 0;
    QString searchTips;
    DirectoryCategoryArray directoryCategories;
    double searchTime = 0.0;
    bool operator==(const GoogleSearchResult &) const = default;
};

// The ten parameters of doGoogleSearch, in wire order.
struct SearchArguments
{
    QString key;
    QString q;
    int start = 0;
    int maxResults = 10;
    bool filter = true;
    QString restrict;
    bool safeSearch = false;
    QString lr;
    QString ie;
    QString oe;
};

} // namespace GoogleSearch
