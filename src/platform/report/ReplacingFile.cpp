#include "ReplacingFile.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace korva::report {

ReplacingFile::ReplacingFile(const QString &target)
    : m_target(QFileInfo(target).absoluteFilePath()),
      m_file(QFileInfo(m_target).absoluteDir().filePath(
          QStringLiteral(".") + QFileInfo(m_target).fileName() + QStringLiteral(".XXXXXX")))
{}

ReplacingFile::~ReplacingFile() = default; // an uncommitted file is removed with its object

bool ReplacingFile::open()
{
    if (!m_file.open()) {
        m_error = m_file.errorString();
        return false;
    }
    return true;
}

QString ReplacingFile::writtenPath()
{
    const QString path = m_file.fileName();
    m_file.close();
    return path;
}

bool ReplacingFile::commit()
{
    const QString written = m_file.fileName();
    if (m_file.isOpen() && (!m_file.flush() || m_file.error() != QFileDevice::NoError)) {
        m_error = m_file.errorString();
        return false;
    }
    m_file.close();
    // the permissions a new file of this user gets (the new file was made owner-only)
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(written).constData(), 0666 & ~mask);
    if (std::rename(QFile::encodeName(written).constData(),
                    QFile::encodeName(m_target).constData()) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_file.setAutoRemove(false); // it is the target now
    return true;
}

} // namespace korva::report
