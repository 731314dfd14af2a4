/*
 * Builds the SELECT statements that load one table view, card or detail set definition, then runs
 * them through a read function the caller supplies. Each of the three kinds takes its column names
 * from its table name through KindOf. A TUserDefLoader pairs a kind with a TIBSQL and that read
 * function: every Load method writes FSql.SQL, then calls FRead and succeeds when it returns true.
 * LoadCurrent tries the user's own choice first and then the owner's default definition. When
 * nothing is found, NotFound either raises the kind's message or returns false.
 */
#include "UserDef.h"

#include "Obj.h"
#include "app/func.h"
#include "core/IBX.h"

namespace {
// The definitions of table ATable: key, name, default and developer columns
// are named after it ("TBL_ID", "TBL_NAME", "TBL_DEFAULT", "TBL_DEV").
TUserDefKind KindOf(const QString& ATable, const QString& AAlias, const QString& AUserTable, const QString& ANotFound,
                    const QString& ANotFoundForObj)
{
    return {ATable,
            AAlias,
            AUserTable,
            ATable + QStringLiteral("_ID"),
            ATable + QStringLiteral("_NAME"),
            ATable + QStringLiteral("_DEFAULT"),
            ATable + QStringLiteral("_DEV"),
            ANotFound,
            ANotFoundForObj};
}
}  // namespace

const TUserDefKind& TUserDefKind::TableView()
{
    // The function-local static is built once, on the first call, so the returned reference stays
    // valid for the life of the program.
    static const TUserDefKind kind = KindOf(QStringLiteral("TBL"), QStringLiteral("T"), QStringLiteral("USRTBL"),
                                            QStringLiteral("Таблица не найдена"),
                                            QStringLiteral("Для объекта \"%s\" не создана таблица"));
    return kind;
}

const TUserDefKind& TUserDefKind::Card()
{
    static const TUserDefKind kind = KindOf(QStringLiteral("CARD"), QStringLiteral("C"), QStringLiteral("USRCARD"),
                                            QStringLiteral("Карточка не найдена"),
                                            QStringLiteral("Для объекта \"%s\" не создана карточка"));
    return kind;
}

const TUserDefKind& TUserDefKind::DetBook()
{
    static const TUserDefKind kind = KindOf(QStringLiteral("DETBOOK"), QStringLiteral("D"), QStringLiteral("USRDET"),
                                            QStringLiteral("Набор деталей не найден"),
                                            QStringLiteral("Для объекта \"%s\" набор деталей не создан"));
    return kind;
}

TUserDefLoader::TUserDefLoader(const TUserDefKind& AKind, TIBSQL& ASql, std::function<bool()> ARead)
    : FKind(AKind), FSql(ASql), FRead(std::move(ARead))
{
}

QString TUserDefLoader::Column(const QString& AColumn) const
{
    return FKind.Alias + QLatin1Char('.') + AColumn;
}

QString TUserDefLoader::WhereLine(const TUserDefOwner& AOwner) const
{
    // The id is written into the text rather than bound as a parameter; with alias "T", owner
    // column X and id 5 this gives "where T.X = 5".
    return QStringLiteral("where ") + Column(AOwner.Column) + QStringLiteral(" = ") + QString::number(AOwner.Id);
}

QString TUserDefLoader::DevOrderLine() const
{
    // DevMode turns the order on the developer column to descending, so it decides which of
    // several matching rows comes first.
    return QStringLiteral("order by ") + Column(FKind.DevColumn) + (DevMode ? QStringLiteral(" desc") : QString());
}

bool TUserDefLoader::NotFound(TObj* AObj, bool ARaise) const
{
    // With ARaise false the method only returns false, so callers can test the result; with an
    // object, %s in the message takes its caption.
    if (ARaise) {
        if (AObj) throw Exception(Format(FKind.NotFoundForObjText, {AObj->Capt}));
        throw Exception(FKind.NotFoundText);
    }
    return false;
}

bool TUserDefLoader::LoadCurrent(const TUserDefOwner& AOwner, int AUserId, bool ARaise) const
{
    const QString selectLine = QStringLiteral("select ") + FKind.Alias + QStringLiteral(".*");
    const QString fromLine = QStringLiteral("from ") + FKind.Table + QLatin1Char(' ') + FKind.Alias;
    const QString where = WhereLine(AOwner);
    // First the definition this user picked, found through the kind's user table joined on the
    // key; for Card this reads "from USRCARD U join CARD C on C.CARD_ID = U.CARD_ID".
    FSql.SQL = QStringList{selectLine,
                           QStringLiteral("from ") + FKind.UserTable + QStringLiteral(" U"),
                           QStringLiteral("join ") + FKind.Table + QLatin1Char(' ') + FKind.Alias +
                               QStringLiteral(" on ") + Column(FKind.KeyColumn) + QStringLiteral(" = U.") +
                               FKind.KeyColumn,
                           where,
                           QStringLiteral("and U.USR_ID = ") + QString::number(AUserId)};
    if (FRead()) return true;
    // Fallback when the user has no choice of their own: the owner's definition whose default
    // column is 1.
    FSql.SQL = QStringList{selectLine, fromLine, where,
                           QStringLiteral("and ") + Column(FKind.DefaultColumn) + QStringLiteral(" = 1"),
                           DevOrderLine()};
    if (FRead()) return true;
    return NotFound(AOwner.Obj, ARaise);
}

bool TUserDefLoader::LoadById(int AId, bool ARaise) const
{
    FSql.SQL = QStringList{QStringLiteral("select ") + FKind.Alias + QStringLiteral(".*"),
                           QStringLiteral("from ") + FKind.Table + QLatin1Char(' ') + FKind.Alias,
                           QStringLiteral("where ") + Column(FKind.KeyColumn) + QStringLiteral(" = ") +
                               QString::number(AId)};
    if (FRead()) return true;
    return NotFound(nullptr, ARaise);
}

bool TUserDefLoader::LoadByName(const TUserDefOwner& AOwner, const QString& AName, bool ARaise) const
{
    FSql.SQL = QStringList{QStringLiteral("select ") + FKind.Alias + QStringLiteral(".*"),
                           QStringLiteral("from ") + FKind.Table + QLatin1Char(' ') + FKind.Alias, WhereLine(AOwner),
                           QStringLiteral("and ") + Column(FKind.NameColumn) + QStringLiteral(" = :") +
                               FKind.NameColumn,
                           DevOrderLine()};
    // The name is bound as a parameter named after the name column, for example :TBL_NAME for a
    // table view.
    FSql.ParamByName(FKind.NameColumn).SetAsString(AName);
    if (FRead()) return true;
    return NotFound(AOwner.Obj, ARaise);
}
