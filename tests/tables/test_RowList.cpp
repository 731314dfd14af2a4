/*
 * Tests TRowList, a list of rows read from statements, in three ways. The first checks that packed
 * values come back with the same type, value and text that the statement's fields gave. The second
 * checks that editing, inserting, replacing and deleting rows keeps each check mark with its own
 * row, and that bad indexes and bad row widths raise exactly the messages expected. The third runs
 * a long random edit sequence against a plain vector, checking keys, FindKeys and Swap. The
 * fixture creates the 20-column XTYPES table, and Fill loads it in ID order.
 */
#include "TablesFixture.h"
#include "tables/RowList.h"

#include <QRandomGenerator>

namespace {

// The columns are, by index: ID 0, I 1, SI 2, BI 3, N2 4, N4 5, N92 6, N6 7, SN 8, D 9, F 10, DT
// 11, TS 12, TM 13, B 14, VC 15, VO 16, CH 17, TX 18, BN 19. The tests below address cells by
// these numbers.
class RowListTest : public TablesTest {
protected:
    RowListTest()
    {
        S.Exec(QStringLiteral(
            "create table XTYPES (ID integer not null primary key, I integer, SI smallint, BI bigint,"
            " N2 numeric(18,2), N4 numeric(18,4), N92 numeric(9,2), N6 numeric(18,6), SN smallint,"
            " D double precision, F float, DT date, TS timestamp, TM time, B boolean,"
            " VC varchar(50), VO varchar(10) character set octets, CH char(5),"
            " TX blob sub_type text, BN blob sub_type binary)"));
        // The table is committed before any test inserts into it, while the session keeps its
        // transaction.
        CommitRetaining();
    }

    // Every row of the table, packed.
    void Fill(TRowList& ARows, std::vector<TRow>* AExpected)
    {
        auto q = NewIBSQL();
        q->SQL = QStringList{QStringLiteral("select * from XTYPES order by ID")};
        q->ExecQuery();
        while (!q->Eof()) {
            // Append packs the statement's current record. The expected row is then built from the
            // same fields' AsVariant, so the list is compared with what the fields read, not with
            // hand-written values.
            ARows.Append(*q);
            // With a null AExpected only the list is filled, as the edit test does.
            if (AExpected) {
                TRow row;
                for (int i = 0; i < q->FieldCount(); ++i) row.push_back(q->Fields(i).AsVariant());
                AExpected->push_back(row);
            }
            q->Next();
        }
        q->Close();
    }
};

}  // namespace

TEST_F(RowListTest, PackedRowsGiveBackExactlyWhatTheFieldsRead)
{
    // The phrase is 14 characters repeated 3000 times, 42000 characters in all, so the TX text
    // blob gets a long value.
    const QString longText = QString(QStringLiteral("Длинный текст ")).repeated(3000);
    auto ins = NewIBSQL();
    ins->SQL = QStringList{QStringLiteral(
        "insert into XTYPES values (1, -123456, -12, 77, 1234.56, -1.2345, 12.5, 1.234567, 300,"
        " -2.5e-3, 0.25, '2024-02-29', '2024-02-29 18:00:00', '12:00:00', true,"
        " 'Привет ✓', x'01FF007A', 'Яб', :TX, x'00FF')")};
    // The long text goes in through the TX parameter, while every other value is written in the
    // SQL itself.
    ins->ParamByName(QStringLiteral("TX")).SetAsString(longText);
    ins->ExecQuery();
    // The second row holds the largest int and smallint values, other large values, and empty
    // strings and blobs. The third row below sets only ID, so its 19 other cells are null.
    S.Exec(QStringLiteral(
        "insert into XTYPES values (2, 2147483647, 32767, 5000000000, 92233720368547.75, 0, -21474836.48, 0, -300,"
        " 1e300, -1, '1800-01-01', '1899-12-29 06:00:00', '00:00:00', false, '', x'', '', '', x'')"));
    S.Exec(QStringLiteral("insert into XTYPES (ID) values (3)"));
    TRowList rows;
    std::vector<TRow> expected;
    Fill(rows, &expected);
    ASSERT_EQ(rows.Count(), 3);
    EXPECT_EQ(rows.ColCount(), 20);
    for (int r = 0; r < rows.Count(); ++r)
        for (int c = 0; c < rows.ColCount(); ++c) {
            SCOPED_TRACE(QStringLiteral("row %1, column %2").arg(r).arg(c).toStdString());
            const Variant& want = expected[r][c];
            const Variant got = rows.Value(r, c);
            // Type, equality and text are checked separately. A value that compares equal after a
            // conversion, but has another type or prints differently, still fails.
            EXPECT_EQ(got.Type(), want.Type()) << Variant::TypeName(got.Type()).toStdString();
            EXPECT_TRUE(got == want) << got.AsText().toStdString() << " / " << want.AsText().toStdString();
            EXPECT_EQ(got.AsText(), want.AsText());
        }
    // Row gives the whole row, one value per column.
    EXPECT_EQ(rows.Row(1).size(), 20u);
}

TEST_F(RowListTest, RowsChangeInPlaceAndKeepTheirCheckMarks)
{
    S.Exec(QStringLiteral("insert into XTYPES (ID, VC) values (1, 'один')"));
    S.Exec(QStringLiteral("insert into XTYPES (ID, VC) values (2, 'два')"));
    TRowList rows;
    Fill(rows, nullptr);
    // Row 1 is checked before its cells change, and the mark must survive the edits.
    rows.SetChecked(1, true);
    rows.SetValue(1, 15, QStringLiteral("второй"));
    // Column 1 is the integer I, yet the list must keep the Currency type it is given, as the next
    // checks expect.
    rows.SetValue(0, 1, Variant(Currency::FromRaw(-5)));
    EXPECT_EQ(rows.Value(1, 15), Variant("второй"));
    EXPECT_EQ(rows.Value(0, 1).Type(), VarType::Currency);
    EXPECT_EQ(rows.Value(0, 1), Variant(Currency::FromRaw(-5)));
    EXPECT_TRUE(rows.Checked(1));

    // A row given to Insert must have exactly as many values as the list has columns: 20 here, as
    // the width error below shows.
    TRow fresh(20, Variant::Null());
    fresh[0] = 7;
    fresh[11] = Variant::FromDate(EncodeDate(2024, 5, 1) + 0.5);
    // Inserting at 1 moves the checked row to index 2. The new row comes in without a mark.
    rows.Insert(1, fresh);
    EXPECT_EQ(rows.Count(), 3);
    EXPECT_EQ(rows.Value(1, 0), Variant(7));
    EXPECT_EQ(rows.Value(1, 11), Variant::FromDate(EncodeDate(2024, 5, 1) + 0.5));
    EXPECT_TRUE(rows.Value(1, 5).IsNull());
    EXPECT_FALSE(rows.Checked(1));
    EXPECT_TRUE(rows.Checked(2)) << "the checked row moved with its mark";

    // A row re-read from the database keeps its mark.
    S.Exec(QStringLiteral("update XTYPES set VC = 'новый' where ID = 2"));
    auto q = NewIBSQL();
    q->SQL = QStringList{QStringLiteral("select * from XTYPES where ID = 2")};
    q->ExecQuery();
    // Replace reloads row 2 from the statement's current record, the updated ID 2, and leaves its
    // mark alone.
    rows.Replace(2, *q);
    q->Close();
    EXPECT_EQ(rows.Value(2, 15), Variant("новый"));
    EXPECT_TRUE(rows.Checked(2));

    // Deleting row 0 leaves the inserted row (ID 7) first and two rows in all. So row 2 and column
    // 20 are out of range in the next checks, and their messages give the counts.
    rows.Delete(0);
    EXPECT_EQ(rows.Value(0, 0), Variant(7));
    EXPECT_EQ(ErrorOf([&] { rows.Value(2, 0); }), "TRowList.Value: строки с номером 2 нет (строк: 2)");
    EXPECT_EQ(ErrorOf([&] { rows.Value(0, 20); }), "TRowList.Value: столбца с номером 20 нет (столбцов: 20)");
    EXPECT_EQ(ErrorOf([&] { rows.Insert(0, TRow(3)); }), "TRowList: в строке 3 значений, а в списке 20");
    rows.Clear();
    EXPECT_EQ(rows.Count(), 0);
}

// A long list edited at random places: every row, id and check mark stays
// where a plain vector of the same rows has it, and the rows of records are
// found by id, also after the rows have been exchanged with another list.
TEST(RowListEdits, RowsAndTheirIdsStayInOrderThroughInsertionsAndDeletions)
{
    // The mirror of each row: the key in column 0, the text in column 1 and the check mark.
    struct TShadow {
        int Key;
        QString Text;
        bool Checked;
    };
    std::vector<TShadow> shadow;
    TRowList rows;
    auto row = [](int AKey, const QString& AText) { return TRow{Variant(AKey), Variant(AText)}; };
    int next = 0;
    // 30000 rows, each appended at the end, with key and text both equal to the loop counter.
    for (; next < 30000; ++next) {
        rows.Insert(rows.Count(), row(next, QString::number(next)));
        shadow.push_back({next, QString::number(next), false});
    }
    TRowList source;  // rows read elsewhere, copied in
    // A fixed seed makes any failure repeat with the same edits.
    QRandomGenerator rnd(7);
    for (int step = 0; step < 20000; ++step) {
        const int n = static_cast<int>(shadow.size());
        const int at = rnd.bounded(n);
        // Cases 1 and 2 both delete, so deletions are twice as likely as each other kind of edit.
        // The default (4 and 5 taken out, so value 5) marks a row and gives it a new key.
        switch (rnd.bounded(6)) {
        case 0: {  // a new record somewhere (now and then one the list has already)
            // One time in 50 the key of an existing row is reused, so duplicate keys occur.
            // FindKeys is then only required to give some row holding that key.
            const int key = rnd.bounded(50) == 0 ? shadow[rnd.bounded(n)].Key : next++;
            // pos may equal n, which appends the row.
            const int pos = rnd.bounded(n + 1);
            rows.Insert(pos, row(key, QStringLiteral("new")));
            shadow.insert(shadow.begin() + pos, {key, QStringLiteral("new"), false});
            break;
        }
        case 1:
        case 2:
            rows.Delete(at);
            shadow.erase(shadow.begin() + at);
            break;
        case 3: {  // read again elsewhere
            source.Clear();
            source.Insert(0, row(shadow[at].Key, QStringLiteral("read %1").arg(step)));
            // Row 0 of another list replaces row at, with the same key and a new text.
            rows.Replace(at, source, 0);
            shadow[at].Text = QStringLiteral("read %1").arg(step);
            break;
        }
        case 4: {  // a record put first, from elsewhere
            source.Clear();
            source.Insert(0, row(next, QStringLiteral("copied")));
            rows.Insert(0, source, 0);
            shadow.insert(shadow.begin(), {next++, QStringLiteral("copied"), false});
            break;
        }
        default:
            rows.SetChecked(at, true);
            shadow[at].Checked = true;
            // The key changes through column 0, and later lookups must find the row by the new
            // key.
            rows.SetValue(at, 0, Variant(next));
            shadow[at].Key = next++;
        }
        // The full lookup check runs at steps 0, 500, 1000 and so on.
        if (step % 500 != 0) continue;
        ASSERT_EQ(rows.Count(), static_cast<int>(shadow.size()));
        QSet<int> sought;
        // Up to 40 distinct keys of present rows. -5 is never used, since every key counts up from
        // 0, so it must be absent from the result.
        for (int i = 0; i < 40; ++i) sought.insert(shadow[rnd.bounded(int(shadow.size()))].Key);
        sought.insert(-5);
        const QHash<int, int> found = rows.FindKeys(sought);
        EXPECT_FALSE(found.contains(-5));
        for (int k : sought) {
            if (k == -5) continue;
            ASSERT_TRUE(found.contains(k)) << "step " << step << ", record " << k;
            // The index FindKeys returns is looked up in the mirror, which must hold the same key
            // there.
            EXPECT_EQ(shadow[found.value(k)].Key, k);
        }
    }
    auto same = [&](const TRowList& ARows) {
        ASSERT_EQ(ARows.Count(), static_cast<int>(shadow.size()));
        for (int r = 0; r < ARows.Count(); ++r) {
            ASSERT_EQ(ARows.Key(r), shadow[r].Key) << "row " << r;
            ASSERT_EQ(ARows.Value(r, 1).AsText(), shadow[r].Text) << "row " << r;
            ASSERT_EQ(ARows.Checked(r), shadow[r].Checked) << "row " << r;
        }
    };
    same(rows);
    TRowList other;
    // Swap moves every row, key and mark into other and leaves rows empty. Lookups must follow the
    // rows into the other list.
    other.Swap(rows);
    EXPECT_EQ(rows.Count(), 0);
    same(other);
    const int last = shadow.back().Key;
    // The last row's key is found at the last index of the list that now holds the rows.
    EXPECT_EQ(other.FindKeys({last}).value(last, -1), static_cast<int>(shadow.size()) - 1);
    EXPECT_TRUE(rows.FindKeys({last}).isEmpty());
}
