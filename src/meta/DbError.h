// Database failures in the user's words. The errors users meet in daily work
// (a record still referred to, a value already taken, a record changed by
// another user, the database file held by another program, the connection
// lost) get a Russian sentence; the server's own text stays available as
// the details of the message.
#pragma once

#include <QString>
#include <exception>

class EIBError;

// The sentence for a database failure; empty when the failure is none of
// the translated kinds (its server text is then the message itself).
QString DbErrorSentence(const EIBError& AError);

// Message and details shown for any failure: for a translated database
// failure the sentence and the server's text; otherwise the failure's own
// text and no details.
struct TErrorText {
    QString Message;
    QString Details;
};
TErrorText ErrorText(std::exception_ptr AException);
