#pragma once

#include <QString>
#include <QStringList>

namespace molvane {

// The recent-file list of the File menus: the last four files opened or
// saved, newest first, kept in the user's settings across runs
// (organisation "Local AppWizard-Generated Applications", application
// "Molvane", group "Recent File List", keys File1 to File4).
class RecentFileList {
public:
    static constexpr int kSize = 4;

    // Reads the list from the settings.
    void Load();
    // Puts path (made absolute) at the top, once, and writes the list.
    void Add(const QString& path);
    // Drops entry index, for example a file that no longer opens.
    void Remove(int index);

    const QStringList& Files() const { return files_; }

    // The menu text of a path: the name alone for a file in the working
    // folder, otherwise the path, shortened in the middle past 40 characters.
    static QString DisplayName(const QString& path);

private:
    void Save() const;

    QStringList files_;
};

}  // namespace molvane
