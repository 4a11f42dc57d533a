/*
 * Holds the text rules the windows share. Case changes touch only A-Z and a-z, and trimming
 * removes codes 0..32. Splitstring cuts a result line at its address, and StripHTMLTags flattens
 * markup to text. sortList orders lists so that equal texts stand next to each other, which
 * RemoveDuplicates relies on.
 */
#include "app/TextHelpers.h"

#include <algorithm>

namespace TextHelpers {

QString lowerCase(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return out;
}

QString upperCase(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return out;
}

QString trimmed(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // A text made only of blanks ends with begin equal to end and gives an empty string.
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

SplitLine Splitstring(const QString &line)
{
    const QString lower = lowerCase(line);
    qsizetype at = lower.indexOf(QLatin1String("file://"));
    if (at < 0) {
        // https is looked for too: without it a secure address could be neither opened nor collected.
        const qsizetype http = lower.indexOf(QLatin1String("http:/"));
        const qsizetype https = lower.indexOf(QLatin1String("https:/"));
        at = (http < 0) ? https : (https < 0 ? http : std::min(http, https));
    }
    if (at < 0)
        return {};
    return {line.left(at), line.mid(at)};
}

QString StripHTMLTags(const QString &html)
{
    QString text;
    text.reserve(html.size());
    bool inTag = false;
    for (qsizetype i = 0; i < html.size(); ++i) {
        const QChar c = html.at(i);
        if (c == u'\r' || c == u'\n')
            continue;
        if (c == u'<') {
            inTag = true;
            continue;
        }
        // A '>' is dropped wherever it stands, even outside a tag.
        if (c == u'>') {
            inTag = false;
            continue;
        }
        if (inTag)
            continue;
        // A blank followed by another blank or by '<' is dropped. Of a run of blanks, only the
        // last one before text survives, and none survives before a tag.
        if ((c == u' ' || c == u'\t') && i + 1 < html.size()) {
            const QChar next = html.at(i + 1);
            if (next == u'\t' || next == u'\n' || next == u'\r' || next == u' ' || next == u'<')
                continue;
        }
        text.append(c);
    }
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    // Decoding the ampersand last turns "&amp;lt;" into "&lt;" and not into "<".
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

void RemoveDuplicates(QStringList &list)
{
    // std::unique removes only neighbours, so the list must be sorted first.
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

bool sortedListLess(const QString &a, const QString &b)
{
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    // Example: "Apple" and "apple" tie when case is ignored, and the exact comparison then puts
    // 'A' (65) before 'a' (97), so "Apple" comes first.
    return folded != 0 ? folded < 0 : QString::compare(a, b, Qt::CaseSensitive) < 0;
}

void sortList(QStringList &list)
{
    std::stable_sort(list.begin(), list.end(), sortedListLess);
}

} // namespace TextHelpers
