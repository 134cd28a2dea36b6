#pragma once

// The text of a PDF file as poppler's pdftotext reads it (layout kept, a form feed per page).
#include <QProcess>
#include <QString>

namespace korva::test {

inline QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace korva::test
