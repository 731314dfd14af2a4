/*
 * Carries out the export command of a grid window. ExportWinTbl chooses a parent widget, takes the
 * window's list source, then asks AskOnlySelected and AskExportPath in that order. A false answer
 * or an empty path ends the command there. ExportWithProgress then runs ExportList, whose row
 * callback drives a window-modal progress dialog and reports Отмена. The folder last exported to
 * is kept for the rest of the session in a function-local static.
 */
#include "WinListExport.h"

#include "WinTbl.h"

#include "app/Application.h"
#include "app/FuncWin.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>

namespace {

// The kind of file is recognised by comparing the chosen filter with these strings, so the filters
// offered must be exactly these.
const QString kXlsxFilter = QStringLiteral("Книга Excel (*.xlsx)");
const QString kCsvFilter = QStringLiteral("Текст CSV, разделитель «;» (*.csv)");

// The folder the last export went to, offered again in this session.
QString& LastExportDir()
{
    // Empty until the first export path is chosen, then kept for the lifetime of the process.
    static QString dir;
    return dir;
}

// A file name made of a caption: without the characters a file name cannot hold.
QString FileNameOf(const QString& ACapt)
{
    QString name;
    for (QChar c : ACapt)
        if (!QStringLiteral("\\/:*?\"<>|").contains(c) && c.isPrint()) name += c;
    name = name.trimmed();
    // A caption with nothing left after this falls back to "Список".
    return name.isEmpty() ? QStringLiteral("Список") : name;
}

}  // namespace

bool AskOnlySelected(QWidget* AParent, TListSource& ASource, const QString& AWhat)
{
    // Reset first, so a choice made for an earlier command does not carry over.
    ASource.OnlySelected = false;
    // With no rows or one row selected, no question is asked and the whole list is used.
    if (ASource.Selected.size() < 2) return true;
    QMessageBox box(QMessageBox::Question, ApplicationTitle(),
                    QStringLiteral("Выделено строк: %1. Что %2?").arg(ASource.Selected.size()).arg(AWhat),
                    QMessageBox::NoButton, AParent);
    QPushButton* selected = box.addButton(QStringLiteral("только выделенные"), QMessageBox::AcceptRole);
    QPushButton* all = box.addButton(QStringLiteral("весь список"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(selected);
    box.exec();
    if (box.clickedButton() == selected) {
        ASource.OnlySelected = true;
        return true;
    }
    // Отмена, or closing the box, gives false.
    return box.clickedButton() == all;
}

QString AskExportPath(QWidget* AParent, const QString& ACapt)
{
    QFileDialog dialog(AParent, QStringLiteral("Экспорт списка"));
    dialog.setObjectName(QStringLiteral("ExportDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({kXlsxFilter, kCsvFilter});
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    // For example, a typed "a.b.xlsx" becomes "a.b.csv" when the CSV filter is chosen, because
    // completeBaseName strips only the last suffix.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& AFilter) {
        const QString suffix = AFilter == kCsvFilter ? QStringLiteral("csv") : QStringLiteral("xlsx");
        dialog.setDefaultSuffix(suffix);
        // The name typed so far takes the suffix of the chosen kind.
        const QStringList files = dialog.selectedFiles();
        if (!files.isEmpty()) {
            const QFileInfo info(files.first());
            if (!info.fileName().isEmpty() && !info.isDir())
                dialog.selectFile(info.completeBaseName() + u'.' + suffix);
        }
    });
    // A remembered folder is used only while it still exists.
    if (!LastExportDir().isEmpty() && QDir(LastExportDir()).exists()) dialog.setDirectory(LastExportDir());
    dialog.selectFile(FileNameOf(ACapt) + QStringLiteral(".xlsx"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    QString path = dialog.selectedFiles().first();
    // A name with neither suffix takes that of the chosen kind.
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The suffix check ignores case, so "A.XLSX" is kept as it is. A name like "отчёт.txt" becomes
    // "отчёт.txt.xlsx" when the Excel filter is chosen.
    if (suffix != QStringLiteral("xlsx") && suffix != QStringLiteral("csv"))
        path += dialog.selectedNameFilter() == kCsvFilter ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
    LastExportDir() = QFileInfo(path).absolutePath();
    return path;
}

bool ExportWithProgress(QWidget* AParent, const TListSource& ASource, const QString& APath)
{
    // Checked before writing, so the messages can say whether an earlier file was there.
    const bool existed = QFileInfo::exists(APath);
    const QString name = QDir::toNativeSeparators(APath);
    // With neither a selection nor a known row count, the maximum is 0, and QProgressDialog then
    // shows a busy indicator.
    const int total = ASource.OnlySelected ? static_cast<int>(ASource.Selected.size())
                      : ASource.RowCount.IsEmptyOrNull() ? 0
                                                         : ASource.RowCount.ToInt();
    QProgressDialog progress(QStringLiteral("Выгрузка списка «%1»…").arg(ASource.Capt), QStringLiteral("Отмена"), 0,
                             total, AParent);
    progress.setObjectName(QStringLiteral("ExportProgress"));
    progress.setWindowTitle(ApplicationTitle());
    progress.setWindowModality(Qt::WindowModal);
    // The dialog appears only when the export takes longer than 300 ms.
    progress.setMinimumDuration(300);
    // With auto reset off, reaching the maximum neither resets nor closes the dialog while rows
    // are still being written.
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    TExportResult result;
    try {
        result = ExportList(ASource, APath, ExportFormatOfPath(APath), [&](int ARows) {
            // The value is clamped, because more rows may be written than the count expected.
            if (total > 0)
                progress.setValue(qMin(ARows, total));
            else
                progress.setValue(0);
            progress.setLabelText(QStringLiteral("Выгрузка списка «%1»: записано строк %2").arg(ASource.Capt).arg(ARows));
            // Processing events lets the user press Отмена. From then on the callback answers
            // false.
            QCoreApplication::processEvents();
            return !progress.wasCanceled();
        });
    } catch (...) {
        // Any exception becomes one Exception: the reason, followed by a line saying whether the
        // earlier file remained or no file was created.
        const QString reason = ExceptionMessage(std::current_exception());
        progress.close();
        throw Exception(QStringLiteral("Список не выгружен.\n%1\n%2")
                            .arg(reason, existed ? QStringLiteral("Прежний файл «%1» остался без изменений.").arg(name)
                                                 : QStringLiteral("Файл «%1» не создан.").arg(name)));
    }
    progress.close();
    // A cancel is reported in an information box and gives false.
    if (result.Cancelled) {
        MessageDlgAtControl(QStringLiteral("Экспорт отменён.\n%1")
                                .arg(existed ? QStringLiteral("Прежний файл «%1» остался без изменений.").arg(name)
                                             : QStringLiteral("Файл «%1» не создан.").arg(name)),
                            QMessageBox::Information, QMessageBox::Ok, AParent);
        return false;
    }
    return true;
}

void ExportWinTbl(TWinTbl* AWinTbl)
{
    // Dialogs are parented to the grid when there is one, otherwise to the panel.
    QWidget* parent = AWinTbl->Grid() ? static_cast<QWidget*>(AWinTbl->Grid()) : AWinTbl->GetPanel();
    TListSource source = AWinTbl->ListSource();
    if (!AskOnlySelected(parent, source, QStringLiteral("выгрузить"))) return;
    const QString path = AskExportPath(parent, source.Capt);
    if (path.isEmpty()) return;
    // The result is not used. Exceptions reach the caller of the command.
    ExportWithProgress(parent, source, path);
}
