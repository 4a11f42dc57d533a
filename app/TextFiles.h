#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

// The program's plain-text data files: UTF-8, one entry a line, written with CR LF and read
// with any of the usual line ends.
namespace TextFiles {

class FileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Throws FileError when an existing file cannot be read.
QStringList readLines(const QString &path);

// Replaces the file as a whole (never leaves it half written); throws FileError.
void writeLines(const QString &path, const QStringList &lines);

// The common-words list as the document window holds it: each line upper-cased, then trimmed,
// in sorted order.
QStringList commonWords(const QStringList &lines);

} // namespace TextFiles
