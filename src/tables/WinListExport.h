// "Экспорт…" of a grid window: the save dialog (an Excel workbook or a CSV
// file), "только выделенные" when several rows are selected, the export of
// the list as it stands with its progress and "Отмена", and what the user is
// told when it is cancelled or fails.
#pragma once

#include "ListExport.h"

#include <QString>

class QWidget;
class TWinTbl;

// The whole command, as the toolbar runs it.
void ExportWinTbl(TWinTbl* AWinTbl);

// When several rows are selected, asks whether only they are meant and sets
// ASource.OnlySelected; AWhat names the command in the question ("выгрузить",
// "напечатать"). False when the user cancelled.
bool AskOnlySelected(QWidget* AParent, TListSource& ASource, const QString& AWhat);

// The save dialog: the chosen file name with its suffix, empty when cancelled.
QString AskExportPath(QWidget* AParent, const QString& ACapt);

// Writes the list to APath with a progress window over AParent. A cancel is
// told in a message box and answers false; a failure raises the message the
// user is shown. No file is left in either case (a file that was there
// before stays as it was).
bool ExportWithProgress(QWidget* AParent, const TListSource& ASource, const QString& APath);
