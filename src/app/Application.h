// The application object: the one place where an exception that escapes a
// user action is caught and shown.
#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    // Delivers the event; an exception escaping its handling (the user
    // action) stops there and its text is shown in a message box. The window
    // that received the event stays open.
    bool notify(QObject* AReceiver, QEvent* AEvent) override;

    // Shows an error text: critical icon, the application title as caption,
    // modal over the active window; ADetails (the server's own text of a
    // database failure) in the box's details.
    static void ShowException(const QString& AMessage, const QString& ADetails = {});
    // Shows the text of a failure (ErrorText, meta/DbError.h).
    static void ShowException(std::exception_ptr AException);
};

// The text shown for an exception: the message of ours, what() of others,
// and for the database failures users meet the Russian sentence (the
// server's text then goes to the details, see ErrorText in meta/DbError.h).
QString ExceptionMessage(std::exception_ptr AException);

// Shows an error text once the event being delivered is over (a modal box
// must not open in the middle of painting or of an editor's closing).
void ShowExceptionLater(const QString& AMessage, const QString& ADetails = {});

// Runs the handler of a user action that a control's signal or event
// started: an error stops the action and is shown to the user as soon as the
// event has been delivered, instead of escaping into the toolkit.
void RunUserAction(const std::function<void()>& AAction);
