#pragma once

// Printing to a PDF file and reading it back with poppler's pdftotext and
// pdfinfo. scripts/test.sh installs them (poppler-utils); where they are
// missing, a test skips its reading back, with the reason, rather than
// passing without it:
//     if (!HavePdfTools())
//         GTEST_SKIP() << kNoPdfTools;

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "gui/scripted_platform_services.h"

namespace molvane::testing {

inline constexpr const char* kNoPdfTools =
    "pdftotext and pdfinfo (poppler-utils) are missing, so the printed PDF is not read back; scripts/test.sh "
    "installs them";

inline bool HavePdfTools()
{
    return !QStandardPaths::findExecutable("pdftotext").isEmpty() &&
           !QStandardPaths::findExecutable("pdfinfo").isEmpty();
}

// A print dialog's answer: print to the PDF file at path.
inline ScriptedPlatformServices::PrinterScript PrintToPdf(const std::string& path)
{
    return [path](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(path));
        return true;
    };
}

// Keeps a copy of a printed file beside the screenshots, to look at.
inline void KeepCopy(const std::string& pdf, const std::string& name)
{
    std::filesystem::create_directories(MOLVANE_SCREENSHOT_DIR);
    std::filesystem::copy_file(pdf, std::filesystem::path(MOLVANE_SCREENSHOT_DIR) / name,
                               std::filesystem::copy_options::overwrite_existing);
}

// What a program writes to its standard output; failing to run it, or its
// failing, fails the test.
inline std::string RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished()) << program.toStdString() << ": " << process.errorString().toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput().toStdString();
}

// The text of a PDF file, by pdftotext with the options given.
inline std::string PdfText(const std::string& pdf, const QStringList& options = {})
{
    return RunTool("pdftotext", options + QStringList{QString::fromStdString(pdf), "-"});
}

}  // namespace molvane::testing
