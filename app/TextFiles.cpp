/*
 * Reads and writes the program's line-per-entry data files and reports every failure as FileError.
 * readLines accepts CR LF, lone CR or LF line ends, and writeLines ends every line with CR LF, so
 * a list it writes reads back as the same entries. commonWords only reshapes lines that have
 * already been read.
 */
#include "app/TextFiles.h"

#include "app/TextHelpers.h"

#include <QFile>
#include <QSaveFile>

namespace TextFiles {

QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()).toStdString());
    // Errors during readAll show only afterwards, so the file's state is checked a second time.
    QString text = QString::fromUtf8(file.readAll());
    if (file.error() != QFile::NoError)
        throw FileError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()).toStdString());
    // CR LF must become LF before lone CRs do, or each CR LF would give an extra empty entry.
    // Example: "a\r\nb\r\n" becomes "a\nb\n", splits into "a", "b" and "", and the last is
    // dropped, leaving two entries; an empty file gives none.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the line end of the last line starts no new entry
    return lines;
}

void writeLines(const QString &path, const QStringList &lines)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()).toStdString());
    for (const QString &line : lines) {
        file.write(line.toUtf8());
        // The last line gets CR LF too; readLines drops the empty piece this leaves.
        file.write("\r\n");
    }
    if (!file.commit())
        throw FileError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()).toStdString());
}

QStringList commonWords(const QStringList &lines)
{
    QStringList words;
    words.reserve(lines.size());
    for (const QString &line : lines)
        words.append(TextHelpers::trimmed(TextHelpers::upperCase(line)));
    TextHelpers::sortList(words);
    return words;
}

} // namespace TextFiles
