#pragma once
#include <QString>
#include <QtGlobal>

// Qt's messages: warnings and errors go to a log file that rotates (and to standard error in runs
// without a user), debug and info notes are dropped, as are the platform's notes at every start.
// Every secret the host knows of is masked before a line is written anywhere.
namespace Log {
// Installs the message handler; a run with --headless or --screenshot also copies to standard error.
void install(int argc, char** argv);
// The log file: $XDG_STATE_HOME (or ~/.local/state)/SupApp/suphost.log.
QString file();
// A value never written to the log or standard error (a password); empty values are ignored.
void hideSecret(const QString& secret);
// The text as it would be written: secrets masked.
QString scrub(const QString& text);
// A message a run without a user gave on standard error, kept in the log file too (secrets masked).
void screenMessage(const QString& text);

// Rotation: past this size the file becomes suphost.log.1 (.1 becomes .2, ...), keeping kKeep old files.
constexpr qint64 kMaxBytes = 1024 * 1024;
constexpr int kKeep = 3;
} // namespace Log
