#pragma once

#include <QString>
#include <QStringList>

// Small text operations shared by the windows. They work on the UTF-8 bytes' character
// rules: "blank" means codes 0..32, case changes touch A-Z/a-z only.
namespace TextHelpers {

struct SplitLine
{
    QString head;
    QString tail;
    bool operator==(const SplitLine &) const = default;
};

// Cuts a results-list line at its URL: at the first "file://", else at the earlier of
// "http:/" and "https:/" (matched without regard to case). Neither: both parts empty.
SplitLine Splitstring(const QString &line);

// HTML fragment to plain text: tags and line breaks dropped, runs of blanks before a tag or
// another blank dropped, then five entities decoded (ampersand last).
QString StripHTMLTags(const QString &html);

// Removes neighbouring equal entries (exact comparison) from a sorted list.
void RemoveDuplicates(QStringList &list);

// Characters 0..32 off both ends.
QString trimmed(const QString &text);

// A-Z/a-z only.
QString upperCase(const QString &text);
QString lowerCase(const QString &text);

// The order of the program's sorted lists: letters compared without regard to case, ties
// broken exactly so that equal texts always stand together.
bool sortedListLess(const QString &a, const QString &b);
void sortList(QStringList &list);

} // namespace TextHelpers
