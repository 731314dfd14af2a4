#include "DbError.h"

#include "Obj.h"
#include "app/func.h"
#include "core/IBX.h"

#include <QRegularExpression>
#include <ibase.h>

#include <functional>
#include <vector>

namespace {

// Caption of the object whose table is ATable; the table name itself when
// the catalogue does not know it.
QString ObjCaptOfTable(const QString& ATable)
{
    if (ObjList)
        if (TObj* obj = ObjList->GetObjByTable(ATable)) return obj->Capt;
    return ATable;
}

// The argument of the status vector that names a table: a constraint
// message carries the constraint's name, then the table's.
QString TableArg(const EIBError& E)
{
    return E.Args.size() >= 2 ? E.Args.at(1) : QString();
}

// The field a key-value message speaks of ("FLD" = 'value'), or nullptr.
TFld* KeyFld(const EIBError& E, const QString& ATable)
{
    static const QRegularExpression field(QStringLiteral("^\\(?\"([^\"]+)\""));
    TObj* obj = ObjList ? ObjList->GetObjByTable(ATable) : nullptr;
    if (!obj) return nullptr;
    for (const QString& arg : E.Args) {
        const QRegularExpressionMatch m = field.match(arg);
        if (!m.hasMatch()) continue;
        for (TFld* fld : *obj->FldList)
            if (fld->Field.compare(m.captured(1), Qt::CaseInsensitive) == 0) return fld;
    }
    return nullptr;
}

QString KeyFieldCapt(const EIBError& E, const QString& ATable)
{
    TFld* fld = KeyFld(E, ATable);
    return fld ? fld->Capt : QString();
}

QString ForeignKeySentence(const EIBError& E)
{
    const QString table = TableArg(E);
    if (E.HasCode(isc_foreign_key_references_present))
        return Format(QStringLiteral("Запись нельзя удалить: её используют записи объекта \"%s\". "
                                     "Сначала удалите или измените их."),
                      {ObjCaptOfTable(table)});
    // The record referred to is gone: name its object and the link field.
    if (TFld* link = KeyFld(E, table); link && link->FKObj)
        return Format(QStringLiteral("Запись объекта \"%s\" (поле \"%s\"), к которой относится запись объекта \"%s\", "
                                     "больше не существует: возможно, её удалил другой пользователь. Обновите данные (F5)."),
                      {link->FKObj->Capt, link->Capt, ObjCaptOfTable(table)});
    return Format(QStringLiteral("Запись объекта \"%s\" ссылается на запись, которой больше нет "
                                 "(возможно, её удалил другой пользователь). Выберите значение заново."),
                  {ObjCaptOfTable(table)});
}

QString UniqueSentence(const EIBError& E)
{
    if (!E.HasCode(isc_unique_key_violation))
        return QStringLiteral("Такое значение уже есть у другой записи; значение должно быть уникальным.");
    const QString table = TableArg(E);
    const QString field = KeyFieldCapt(E, table);
    if (field.isEmpty())
        return Format(QStringLiteral("Такое значение уже есть у другой записи объекта \"%s\"; "
                                     "значение должно быть уникальным."),
                      {ObjCaptOfTable(table)});
    return Format(QStringLiteral("Значение поля \"%s\" уже есть у другой записи объекта \"%s\"; "
                                 "значение должно быть уникальным."),
                  {field, ObjCaptOfTable(table)});
}

struct TDbErrorRule {
    std::function<bool(const EIBError&)> Matches;
    std::function<QString(const EIBError&)> Sentence;
};

std::function<bool(const EIBError&)> AnyCode(std::vector<long> ACodes)
{
    return [ACodes](const EIBError& E) {
        for (long code : ACodes)
            if (E.HasCode(code)) return true;
        return false;
    };
}

std::function<QString(const EIBError&)> Fixed(const QString& AText)
{
    return [AText](const EIBError&) { return AText; };
}

// The file is held by another program: the engine cannot lock it (another
// engine instance has it open).
bool FileLocked(const EIBError& E)
{
    if (E.HasCode(isc_already_opened)) return true;
    return E.HasCode(isc_io_error) && !E.Args.isEmpty() && E.Args.first() == QStringLiteral("lock");
}

// The file named in an I/O error ("open" of "/path"), or empty.
QString IoFile(const EIBError& E)
{
    return E.Args.size() >= 2 ? E.Args.at(1) : QString();
}

// An exception raised by a trigger or procedure: its own message is the
// sentence. The status carries the exception's name, then its message, then
// where it was raised ("At trigger ..."), which stays in the details.
QString RaisedMessage(const EIBError& E)
{
    for (int i = 1; i < E.Args.size(); ++i) {
        const QString& arg = E.Args.at(i);
        if (arg.startsWith(QStringLiteral("At ")) || arg.trimmed().isEmpty()) continue;
        return arg;
    }
    // An exception without a message of its own: its name.
    return E.Args.isEmpty() ? QString() : E.Args.first();
}

bool Raised(const EIBError& E)
{
    return (E.HasCode(isc_except) || E.HasCode(isc_except2)) && !RaisedMessage(E).isEmpty();
}

bool Conflict(const EIBError& E)
{
    for (long code : {isc_update_conflict, isc_lock_conflict, isc_deadlock, isc_concurrent_transaction, isc_lock_timeout})
        if (E.HasCode(code)) return true;
    return false;
}

// The translated kinds, first match wins. A new kind is one more row.
const std::vector<TDbErrorRule>& Rules()
{
    static const std::vector<TDbErrorRule> rules{
        {Raised, RaisedMessage},
        {AnyCode({isc_login}), Fixed(QStringLiteral("Неверный логин или пароль"))},
        {AnyCode({isc_net_connect_err, isc_unavailable}),
         Fixed(QStringLiteral("Сервер базы данных недоступен: соединение не установлено. Проверьте, что сервер "
                              "запущен, и параметр DataBaseName в client.ini, затем повторите вход."))},
        {AnyCode({isc_bad_db_format}),
         [](const EIBError& E) {
             return Format(QStringLiteral("Файл \"%s\" не является базой данных Velmora. Проверьте параметр "
                                          "DataBaseName в client.ini."),
                           {E.Args.value(0)});
         }},
        {FileLocked, Fixed(QStringLiteral("Файл базы данных открыт другой программой. Закройте её и повторите вход."))},
        {[](const EIBError& E) { return E.HasCode(isc_io_error) && !IoFile(E).isEmpty(); },
         [](const EIBError& E) {
             return Format(QStringLiteral("Файл базы данных \"%s\" не найден или недоступен для чтения. Проверьте "
                                          "параметр DataBaseName в client.ini."),
                           {IoFile(E)});
         }},
        {[](const EIBError& E) { return E.HasCode(isc_no_meta_update) && (Conflict(E) || E.HasCode(isc_obj_in_use)); },
         Fixed(QStringLiteral("Изменение схемы базы данных не выполнено: в это же время другой пользователь "
                              "изменяет схему или работает с этими данными. Ничего не изменено; повторите "
                              "действие немного позже."))},
        {[](const EIBError& E) {
             return E.HasCode(isc_no_update) || E.Message().contains(QStringLiteral("erased record"));
         },
         Fixed(QStringLiteral("Запись уже удалена другим пользователем. Обновите данные (F5)."))},
        {AnyCode({isc_foreign_key}), ForeignKeySentence},
        {AnyCode({isc_unique_key_violation, isc_no_dup}), UniqueSentence},
        {AnyCode({isc_update_conflict, isc_lock_conflict, isc_deadlock, isc_concurrent_transaction, isc_lock_timeout}),
         Fixed(QStringLiteral("Запись изменена другим пользователем или занята им. Ваши изменения не записаны: "
                              "обновите данные (F5) и повторите действие."))},
        {[](const EIBError& E) { return LostConnection(E.IBErrorCode); }, Fixed(LostConnectionText())},
    };
    return rules;
}

}  // namespace

QString DbErrorSentence(const EIBError& AError)
{
    for (const TDbErrorRule& rule : Rules())
        if (rule.Matches(AError)) return rule.Sentence(AError);
    return {};
}

TErrorText ErrorText(std::exception_ptr AException)
{
    try {
        std::rethrow_exception(AException);
    } catch (const EIBError& E) {
        const QString sentence = DbErrorSentence(E);
        if (sentence.isEmpty()) return {E.Message(), {}};
        // The access layer may have put the sentence on top of the server's
        // text already; the details are the server's text alone.
        QString details = E.Message();
        if (details.startsWith(sentence + u'\n')) {
            details = details.mid(sentence.size() + 1);
        } else {
            // A raised exception's own message is the sentence; the details
            // keep the rest (its name, where it was raised).
            QStringList lines = details.split(u'\n');
            if (lines.removeAll(sentence) > 0) details = lines.join(u'\n');
        }
        return {sentence, details};
    } catch (const Exception& E) {
        return {E.Message(), {}};
    } catch (const std::exception& E) {
        return {QString::fromUtf8(E.what()), {}};
    } catch (...) {
        return {QStringLiteral("Неизвестная ошибка"), {}};
    }
}
