/*
 * Holds the recent files in files_, newest first, and mirrors them to numbered keys in one
 * settings group. Load reads them back, and Add and Remove write the whole list at once through
 * Save.
 */
#include "shell/recent_file_list.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>

#include "document/qt/program_settings.h"

namespace molvane {

namespace {

constexpr int kDisplayLength = 40;
const QString kGroup = "Recent File List";

}  // namespace

void RecentFileList::Load()
{
    ProgramSettings settings;
    settings.beginGroup(kGroup);
    files_.clear();
    for (int i = 1; i <= kSize; ++i) {
        const QString path = settings.value("File" + QString::number(i)).toString();
        // Empty and repeated keys are skipped, so an empty File1 and a File2 of "a.csv" load as
        // the single entry "a.csv".
        if (!path.isEmpty() && !files_.contains(path))
            files_ << path;
    }
}

void RecentFileList::Add(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // An entry that is already listed moves to the top instead of appearing twice.
    files_.removeAll(absolute);
    files_.prepend(absolute);
    while (files_.size() > kSize)
        files_.removeLast();
    Save();
}

void RecentFileList::Remove(int index)
{
    if (index < 0 || index >= files_.size())
        return;
    files_.removeAt(index);
    Save();
}

void RecentFileList::Save() const
{
    // Written at once rather than at exit, so that a program that ends
    // abnormally keeps its list.
    ProgramSettings settings;
    settings.beginGroup(kGroup);
    for (int i = 1; i <= kSize; ++i) {
        const QString key = "File" + QString::number(i);
        // Keys past the list's end are removed, so a shorter list leaves no old entry behind.
        if (i <= files_.size())
            settings.setValue(key, files_[i - 1]);
        else
            settings.remove(key);
    }
}

QString RecentFileList::DisplayName(const QString& path)
{
    const QFileInfo info(path);
    if (info.absolutePath() == QDir::current().absolutePath())
        return info.fileName();
    QString shown = QDir::toNativeSeparators(path);
    if (shown.size() <= kDisplayLength)
        return shown;
    // Keep the file name whole and as much of the start as fits.
    const QString name = info.fileName();
    // Four characters are kept for ".../". With a 10-character name, head is 40 - 10 - 4 = 26 and
    // the result is 40 long. head stays at least 1 when the name alone is too long.
    const qsizetype head = std::max<qsizetype>(1, kDisplayLength - name.size() - 4);
    return shown.left(head) + ".../" + name;
}

}  // namespace molvane
