#pragma once
// Where the settings file and the folders "Work" and "DataLog" live: beside the program when
// its folder is writable, otherwise in the user's configuration / data folders.
#include <QByteArray>
#include <QString>

namespace vek {

QString ProgramFolder();
// The shared program folders of an installation (/usr/bin, /usr/local/bin, /bin): an installed
// program keeps its files in the user's folders even where it could write (as root).
bool IsSystemProgramFolder(const QString& folder);
// The folders of the program's files: the data root with "Work" and "DataLog" in it, and the
// configuration root with the user's own files (the remembered link, the technician, the recent
// list, the settings file where it is not beside the program). Made once at start and handed to
// whatever reads, writes or offers files; a test makes one in a temporary folder.
struct Folders {
    QString root;
    QString config;
    QString work() const { return root + QStringLiteral("/Work"); }
    QString dataLog() const { return root + QStringLiteral("/DataLog"); }
    // Both roots in root (made absolute).
    static Folders at(const QString& root);
};
// Data: the program folder when writable, else the user's data folder. Configuration: the user's
// configuration folder (on Linux ~/.config/VekLink).
Folders DefaultFolders();
// A file of the user's own, by name, in the configuration root ("link.conf", "recent.ini").
QString UserFile(const Folders& folders, const QString& name);
// Settings file of both programs: "veklink.ini" beside the program; the user file of that name
// when the program folder is not writable (or a system one). An explicit path (--ini) wins.
QString DefaultIniPath(const Folders& folders);
// Creates "Work" and "DataLog" with missing parents; errors are ignored.
void CreateWorkFolders(const Folders& folders);

// Writes a file whole: a temporary file in the same folder, then renamed over the target.
// Returns false (and leaves any old file untouched) when anything fails, and when the target
// exists and is not a regular file: a device, a pipe or a folder is never replaced.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);
// For a file too large to hold in memory (a database copy): an empty new file beside path,
// readable by its owner only, for the caller to fill; *made holds its name. Then
// PutFileInPlace syncs it to the disk and renames it over path, or DiscardFile removes it.
bool CreateFileBeside(const QString& path, QString* made, QString* error = nullptr);
bool PutFileInPlace(const QString& made, const QString& path, QString* error = nullptr);
void DiscardFile(const QString& made);
// False with a message when something that is not a regular file sits at path.
bool CheckWriteTarget(const QString& path, QString* error = nullptr);
// Whether a file can be written at path before anything is done to make it: its folder exists
// and can be written, no link there points to nothing, and CheckWriteTarget. False with a
// message that names the path.
bool CheckOutputPlace(const QString& path, QString* error = nullptr);
// The same for a folder that files are written into; a missing one is created first.
bool CheckOutputFolder(const QString& folder, QString* error = nullptr);

// Reads a whole regular file of at most maxBytes. Folders, devices, pipes and larger files are
// refused without reading them, so that neither a FIFO nor /dev/zero can hold the program.
bool ReadRegularFile(const QString& path, qint64 maxBytes, QByteArray* bytes, QString* error);

}  // namespace vek
