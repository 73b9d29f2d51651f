#include "document/qt/molvane_doc.h"

#include <algorithm>

#include <QFileInfo>

#include "document/qt/molvane_view.h"
#include "document/qt/platform_services.h"

namespace molvane {

CMolvaneDoc::CMolvaneDoc(ElementTable& table, PlatformServices& services, QString title)
    : PeakAnalysis(table), services(services), title_(std::move(title))
{
}

void CMolvaneDoc::OnSetCenter()
{
    if (!services.RunCentralPeakDialog(centralPeak, maxAtoms))
        return;
    if (centralPeak > 0)
        RunAnalysisAndTell();
    UpdateAllViews();
}

void CMolvaneDoc::RunAnalysisAndTell()
{
    SearchStatus status = SearchStatus::Done;
    {
        WaitCursor wait(services);
        status = RunAnalysis();
    }
    // The search's working table grows with the peak; past the limit it
    // does not run, and the user must know that nothing was searched.
    if (status == SearchStatus::PeakTooLarge) {
        services.ShowMessage("Central peak " + std::to_string(centralPeak) + " is too large.\nThe largest is " +
                             std::to_string(kMaxCentralPeak) + ".");
    }
}

void CMolvaneDoc::OnLoadSpectrum()
{
    const std::optional<FileChoice> choice = services.ChooseFile(
        {FileDialogRequest::Mode::Open, ".csv", "",
         "Measured spectrum (*.csv;*.txt;*.tsv;*.dat;*.asc;*.sac)|*.csv;*.txt;*.tsv;*.dat;*.asc;*.sac|"
         "All files(*.*)|*.*||"});
    if (!choice)
        return;
    MeasuredSpectrum measured;
    const SpectrumReadResult read = ReadMeasuredSpectrumFile(choice->fullPath, measured);
    if (!read.ok) {
        services.ShowMessage(choice->fullPath + " could not be read.\n" + read.message);
        return;
    }
    {
        WaitCursor wait(services);
        // A file of several scans gives its last complete one; the name says which.
        std::string name = measured.NameWithScan(choice->fileName);
        SetSpectrum(std::move(measured), std::move(name));
    }
    UpdateAllViews();
}

void CMolvaneDoc::OnForgetSpectrum()
{
    if (!spectrum)
        return;
    {
        WaitCursor wait(services);
        ClearSpectrum();
    }
    UpdateAllViews();
}

void CMolvaneDoc::OnNoiseFloor()
{
    if (!services.RunNoiseFloorDialog(noiseFloor))
        return;
    if (Ranked() && centralPeak > 0)
        RunAnalysisAndTell();
    UpdateAllViews();
}

void CMolvaneDoc::OnSortByMatch()
{
    sortByMatch = !sortByMatch;
    UpdateAllViews();
}

void CMolvaneDoc::OnSelectElements()
{
    if (!services.RunSelectElementsDialog(table, showUnused))
        return;
    displayMode = kElementList;
    UpdateAllViews();
}

bool CMolvaneDoc::OnFileSave()
{
    return DoSave(pathName_.isEmpty());
}

bool CMolvaneDoc::OnFileSaveAs()
{
    return DoSave(true);
}

bool CMolvaneDoc::DoSave(bool askForName)
{
    QString path = pathName_;
    if (askForName) {
        // No extension filter of the program's own: any name, none appended.
        const std::optional<FileChoice> choice = ChooseFileToSave(
            services, {FileDialogRequest::Mode::Save, "", (pathName_.isEmpty() ? title_ : pathName_).toStdString(),
                       "All Files (*.*)|*.*||"});
        if (!choice)
            return false;
        path = QString::fromStdString(choice->fullPath);
    }
    if (!OnSaveDocument(path))
        return false;
    SetPathName(path);
    return true;
}

bool CMolvaneDoc::OnSaveDocument(const QString& path)
{
    // Replaced atomically: a failed save leaves the previous file as it was.
    const WriteOutcome outcome = WriteFileReplacing(path.toStdString(), TextReport());
    if (!outcome.ok) {
        services.ShowMessage(path.toStdString() + " could not be saved.\n" + outcome.error);
        return false;
    }
    return true;
}

void CMolvaneDoc::SetPathName(const QString& path)
{
    pathName_ = QFileInfo(path).absoluteFilePath();
    title_ = QFileInfo(path).fileName();
    UpdateFrameTitles();
}

void CMolvaneDoc::UpdateAllViews()
{
    for (CMolvaneView* view : views_)
        view->OnUpdate();
}

void CMolvaneDoc::AddView(CMolvaneView* view)
{
    views_.push_back(view);
    UpdateFrameTitles();
}

void CMolvaneDoc::RemoveView(CMolvaneView* view)
{
    views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
    UpdateFrameTitles();
}

void CMolvaneDoc::UpdateFrameTitles()
{
    if (views_.size() == 1) {
        views_.front()->setWindowTitle(title_);
        return;
    }
    for (std::size_t i = 0; i < views_.size(); ++i)
        views_[i]->setWindowTitle(title_ + ':' + QString::number(i + 1));
}

}  // namespace molvane
