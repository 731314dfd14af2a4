// Where a client keeps a user's files, and the first start of an installed
// client. client.ini is read from the program's folder and, when there is
// none, from the user's configuration folder (~/.config/velmora); an
// installed client (in <prefix>/bin beside <prefix>/share/velmora) that finds
// neither creates the demo database in the user's data folder
// (~/.local/share/velmora) and a client.ini naming it.
#pragma once

#include <QString>

// The client.ini of the user's configuration folder.
QString UserClientIniFileName();
// The user's data folder of the client.
QString UserDataDir();
// The program runs installed: its folder has ../share/velmora beside it.
bool ProgramInstalled();

// The first start: when neither AProgramDir nor AConfigDir holds a
// client.ini, creates ADataDir/base.fdb with the demo company by running
// velmora-initdb from AProgramDir (a file left by an earlier start is kept)
// and writes AConfigDir/client.ini naming it. Answers what it did, for the
// login dialog's status; "" when a client.ini was there. Raises with the
// set-up program's own message when it fails.
QString PrepareFirstStart(const QString& AProgramDir, const QString& AConfigDir, const QString& ADataDir);
// This program runs installed and finds no client.ini, neither next to it
// nor in the user's configuration folder. (The build folder keeps the
// settings file's own rule: no client.ini means "base.fdb", default user.)
bool FirstStartDue();
// PrepareFirstStart for this program and this user when FirstStartDue.
QString PrepareFirstStart();
