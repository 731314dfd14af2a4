/*
 * Generates the wide catalogue description as compact JSON. It holds ACount objects WIDE0001
 * onwards, each with the same twelve fields, plus one detail set per object. Every object refers
 * to its predecessor, and the first refers to the last, forming a ring. Table builds the names and
 * Field builds one field entry, which the loop joins into the objects and detail-set arrays under
 * a single root.
 */
#include "DbWide.h"

#include "core/SysUtils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString Table(int AIndex)
{
    // The number is zero-padded to four digits: 7 gives WIDE0007 and 5000 gives WIDE5000.
    return QStringLiteral("WIDE%1").arg(AIndex, 4, 10, QLatin1Char('0'));
}

// An entry is [column, type, caption], followed by flags and extra only when needed; flags,
// possibly empty, are written whenever extra is present, so extra always takes the fifth position.
QJsonArray Field(const QString& AColumn, const QString& AType, const QString& ACapt, const QString& AFlags = {},
                 const QJsonObject& AExtra = {})
{
    QJsonArray f{AColumn, AType, ACapt};
    if (!AFlags.isEmpty() || !AExtra.isEmpty())
        f.append(AFlags);
    if (!AExtra.isEmpty())
        f.append(AExtra);
    return f;
}

}  // namespace

QByteArray WideCatalogueJson(int ACount)
{
    // With a single object its parent and child would both be itself.
    if (ACount < 2 || ACount > kWideObjectsMax)
        throw Exception(QStringLiteral("Число объектов широкого каталога должно быть от 2 до %1: %2")
                            .arg(kWideObjectsMax)
                            .arg(ACount));
    QJsonArray objects, detailSets;
    for (int i = 1; i <= ACount; ++i) {
        const QString t = Table(i);
        // In a ring of 3, object 1 has parent WIDE0003 and child WIDE0002, while object 3 has
        // parent WIDE0002 and child WIDE0001.
        const QString parent = Table(i == 1 ? ACount : i - 1);
        const QString child = Table(i == ACount ? 1 : i + 1);
        const QString number = QString::number(i);
        // The parent reference column takes the parent's key name, so WIDE0002 gets WIDE0001_ID;
        // this is the column the parent's total names in "over", and the total sums the child's
        // _AMOUNT along that same link.
        QJsonArray fields{
            Field(t + QStringLiteral("_ID"), QStringLiteral("pk"), QStringLiteral("Код")),
            Field(t + QStringLiteral("_NAME"), QStringLiteral("string(60)"), QStringLiteral("Название"),
                  QStringLiteral("notnull main")),
            Field(t + QStringLiteral("_NUM"), QStringLiteral("int"), QStringLiteral("Номер"), QStringLiteral("notnull def0")),
            Field(t + QStringLiteral("_QTY"), QStringLiteral("num183"), QStringLiteral("Количество"),
                  QStringLiteral("notnull def0")),
            Field(t + QStringLiteral("_PRICE"), QStringLiteral("num182"), QStringLiteral("Цена"),
                  QStringLiteral("notnull def0")),
            Field(t + QStringLiteral("_RATE"), QStringLiteral("num184"), QStringLiteral("Курс")),
            Field(t + QStringLiteral("_DATE"), QStringLiteral("date"), QStringLiteral("Дата"), {},
                  {{QStringLiteral("formula"), QStringLiteral("CurD()")}}),
            Field(t + QStringLiteral("_FLAG"), QStringLiteral("boolean"), QStringLiteral("Отметка"), QStringLiteral("def0")),
            Field(parent + QStringLiteral("_ID"), QStringLiteral("fk(%1)").arg(parent), QStringLiteral("Родитель"),
                  QStringLiteral("det"), {{QStringLiteral("name"), QStringLiteral("Wide%1").arg(number)}}),
            Field(t + QStringLiteral("_LABEL"), QStringLiteral("string(60)"), QStringLiteral("Метка"), {},
                  {{QStringLiteral("formula"), parent + QStringLiteral("_ID>") + parent + QStringLiteral("_NAME")}}),
            Field(t + QStringLiteral("_AMOUNT"), QStringLiteral("num182"), QStringLiteral("Сумма"), QStringLiteral("notnull def0"),
                  {{QStringLiteral("formula"),
                    QStringLiteral("Add(Mul(%1_PRICE, %1_QTY), %1_NUM)").arg(t)}}),
            Field(t + QStringLiteral("_TOTAL"), QStringLiteral("num182"), QStringLiteral("Итого по потомкам"),
                  QStringLiteral("notnull def0"),
                  {{QStringLiteral("sum"), child + QStringLiteral("_AMOUNT")},
                   {QStringLiteral("over"), child + QStringLiteral(".") + t + QStringLiteral("_ID")}}),
        };
        objects.append(QJsonObject{{QStringLiteral("table"), t},
                                   {QStringLiteral("capt"), QStringLiteral("Широкий объект %1").arg(number)},
                                   {QStringLiteral("capt2"), QStringLiteral("Широкие объекты %1").arg(number)},
                                   {QStringLiteral("fields"), fields}});
        // Object t's detail set lists the link child.t_ID, the same link its total sums over.
        detailSets.append(QJsonObject{{QStringLiteral("name"), t},
                                      {QStringLiteral("capt"), QStringLiteral("Потомки %1").arg(number)},
                                      {QStringLiteral("obj"), t},
                                      {QStringLiteral("default"), true},
                                      {QStringLiteral("links"), QJsonArray{child + QStringLiteral(".") + t + QStringLiteral("_ID")}}});
    }
    const QJsonObject root{
        {QStringLiteral("about"), QStringLiteral("A wide catalogue of %1 objects made by velmora-initdb --objects.").arg(ACount)},
        {QStringLiteral("create"), true},
        {QStringLiteral("objects"), objects},
        {QStringLiteral("detailsets"), detailSets}};
    // Compact output keeps the text small for large counts; it is read back through
    // TDbCatalogue::Read.
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}
