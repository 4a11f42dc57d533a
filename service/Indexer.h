#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace SearchService {

struct IndexStats
{
    int filesSeen = 0;   // indexable files found under the roots
    int added = 0;
    int updated = 0;
    int removed = 0;
    int unchanged = 0;
    int pages = 0;       // searchable documents in the index afterwards
    double seconds = 0;
};

struct IndexOptions
{
    QStringList excludeNames; // file or folder names (wildcards allowed) to leave out
    // Called now and then with files done and files found; the text names the current file.
    std::function<void(int done, int total, const QString &current)> progress;
};

// Brings the index in dbPath up to date with the files under each root: new and changed
// files (by modification time and size) are read again, files gone from a root are dropped.
// HTML and text files become searchable pages; style sheets, scripts and pictures are recorded
// so pages can be shown with them, but are not searched. Hidden files and folders are skipped.
// Throws DbError, or std::runtime_error for a root that is not a folder.
IndexStats indexFolders(const QString &dbPath, const QStringList &roots, const IndexOptions &options = {});

} // namespace SearchService
