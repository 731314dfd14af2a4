/*
 * Catches exceptions that escape event delivery or a user action, turns them into a message and
 * details with ErrorText, and shows them in a critical message box. During painting, and in every
 * case for RunUserAction, the box is queued to open after the current event. A flag keeps a second
 * error from opening another box while one is on screen.
 */
#include "Application.h"

#include "FuncWin.h"
#include "core/SysUtils.h"
#include "meta/DbError.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTranslator>
#include <exception>

namespace {
// Set only while ShowException's box runs its modal loop.
bool GShowingException = false;
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // Standard dialogs and context menus speak the program's language.
    auto* translator = new QTranslator(this);
    // Looks for qtbase_ru in the toolkit's translations folder; if it is missing, the translator
    // is deleted and the standard texts keep their default language.
    if (translator->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(translator);
    else
        delete translator;
}

bool TApplication::notify(QObject* AReceiver, QEvent* AEvent)
{
    try {
        return QApplication::notify(AReceiver, AEvent);
    } catch (...) {
        const TErrorText text = ErrorText(std::current_exception());
        // A window must not open a modal box in the middle of painting itself;
        // the text is shown as soon as the painting is over.
        const QEvent::Type type = AEvent->type();
        if (type == QEvent::Paint || type == QEvent::UpdateRequest || type == QEvent::UpdateLater)
            ShowExceptionLater(text.Message, text.Details);
        else
            ShowException(text.Message, text.Details);
    }
    // Reached only after an exception: the event is reported as not handled.
    return false;
}

void TApplication::ShowException(std::exception_ptr AException)
{
    const TErrorText text = ErrorText(AException);
    ShowException(text.Message, text.Details);
}

void TApplication::ShowException(const QString& AMessage, const QString& ADetails)
{
    // An error raised while the previous one is on screen goes to the log.
    if (GShowingException) {
        qWarning("%s", qUtf8Printable(AMessage));
        return;
    }
    GShowingException = true;
    // The destructor clears the flag on every way out of the box, including an exception from
    // exec.
    struct TReset {
        ~TReset() { GShowingException = false; }
    } reset;
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), AMessage, QMessageBox::Ok, DialogOwner());
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    if (!ADetails.isEmpty()) box.setDetailedText(ADetails);
    box.exec();
}

QString ExceptionMessage(std::exception_ptr AException)
{
    return ErrorText(AException).Message;
}

void ShowExceptionLater(const QString& AMessage, const QString& ADetails)
{
    // The queued call runs once control returns to the event loop; the captured copies of both
    // strings outlive the caller.
    QMetaObject::invokeMethod(
        qApp, [AMessage, ADetails] { TApplication::ShowException(AMessage, ADetails); }, Qt::QueuedConnection);
}

void RunUserAction(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (...) {
        const TErrorText text = ErrorText(std::current_exception());
        ShowExceptionLater(text.Message, text.Details);
    }
}
