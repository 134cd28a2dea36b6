#pragma once

// A file written where it will stand, safely: the content goes into a new file created
// exclusively in the target's folder (a name nobody can have planted a link under) and takes the
// target's place in one rename when whole. A link found at the target is replaced, never
// followed: what it points to is left untouched. A file given up leaves nothing behind, and an
// earlier file stays whole until the new one replaces it.
#include <QString>
#include <QTemporaryFile>

namespace korva::report {

class ReplacingFile
{
public:
    explicit ReplacingFile(const QString &target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // Creates the new file; false (errorString) when the folder does not take it.
    bool open();
    // the new file, open for writing
    QIODevice &device() { return m_file; }
    // its path, for a writer that opens the file by name (closes the device first)
    QString writtenPath();
    // Puts the new file in the target's place (with the folder's usual permissions); false
    // (errorString) when it cannot, and then the target is as it was.
    bool commit();
    QString errorString() const { return m_error; }

private:
    QString m_target;
    QTemporaryFile m_file;
    QString m_error;
};

} // namespace korva::report
