/*
 * Entry point: names the application, installs the debug message handler and registers the table
 * windows and configuration before any window exists. It then runs the main form between
 * InitProcess and DoneProcess.
 */
#include "Application.h"
#include "DataTbl.h"
#include "FuncWin.h"
#include "MainFo.h"
#include "func.h"
#include "config/Conf.h"
#include "sales/WinTblPay.h"
#include "sales/WinTblProd.h"
#include "sales/WinTblShip.h"

#include <exception>

int main(int argc, char* argv[])
{
    TApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Платформа Velmora"));
    app.setOrganizationName(QStringLiteral("Velmora"));
    InstallDebugMessageHandler();
    RegisterDataTbl();
    RegisterWinTblProd();
    RegisterWinTblPay();
    RegisterWinTblShip();
    RegisterConfig();

    // Stays 1 when an exception comes before the event loop returns.
    int result = 1;
    try {
        InitProcess();
        {
            TMainForm mainForm;
            if (app.arguments().contains(QStringLiteral("--developer"))) mainForm.ShowDeveloperItems();
            mainForm.ShowAtStoredGeometry();
            result = app.exec();
            // Runs after the event loop has ended, while the connection still exists.
            mainForm.Logout();
        }
    } catch (...) {
        // The error is shown and DoneProcess still runs after it.
        TApplication::ShowException(std::current_exception());
    }
    DoneProcess();
    return result;
}
